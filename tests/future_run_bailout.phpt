--TEST--
run() that exhausts the caller's memory limit as it makes its future leaves no job behind: afterwards, in a shutdown function, the function it was given, and each of those that took turns in the worker's kept copies, runs its own code
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--INI--
memory_limit=3M
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime();
/* nine functions through eight kept copies: each run() gives its slot new code */
$jobs = [];
foreach (range(0, 8) as $n) {
    $jobs[] = eval("return function () { return 'job $n'; };");
}
$futures = array_fill(0, 20000, null);
register_shutdown_function(function () use ($r, $jobs) {
    global $futures, $i;
    $futures = null;
    $error = error_get_last();
    echo preg_replace('/ (at|\(tried to) .*/', '', $error['message']), "\n";
    /* the one whose run() failed first, while its slot still holds its code */
    $failed = $i % 9;
    echo 'failed: ', $r->run($jobs[$failed])->value() === "job $failed" ? 'its own' : 'another', "\n";
    foreach ($jobs as $n => $job) {
        echo $n, ': ', $r->run($job)->value(), ' / ', $r->enter($job), "\n";
    }
    $r->close();
});
for ($i = 0; $i < 20000; $i++) {
    $futures[$i] = $r->run($jobs[$i % 9]);
}
echo "not reached\n";
?>
--EXPECT--
Allowed memory size of 3145728 bytes exhausted
failed: its own
0: job 0 / job 0
1: job 1 / job 1
2: job 2 / job 2
3: job 3 / job 3
4: job 4 / job 4
5: job 5 / job 5
6: job 6 / job 6
7: job 7 / job 7
8: job 8 / job 8
