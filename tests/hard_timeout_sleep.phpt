--TEST--
Before 8.3 a worker's max_execution_time counts its CPU time: a job asleep is not timed, set in the settings or by set_time_limit()
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80300 && PHP_OS_FAMILY === 'Linux') die('skip before 8.3: since, the engine times each thread by the wall clock'); ?>
--FILE--
<?php
$r = new brenvix\Runtime(['max_execution_time' => '1', 'display_errors' => '0']);
$free = new brenvix\Runtime(['display_errors' => '0']);
$jobs = [
    'sleep() past the limit'         => [$r, 2, function () { return sleep(2); }],
    'usleep() past set_time_limit()' => [$free, 1.5, function () { set_time_limit(1); usleep(1500000); return 'woke'; }],
    'a loop past the limit'          => [$r, 0, function () { for (;;) { } }],
];
foreach ($jobs as $name => [$runtime, $sleeps, $job]) {
    $start = microtime(true);
    try {
        $result = json_encode($runtime->enter($job));
    } catch (brenvix\Exception $e) {
        $result = $e->getMessage() . ': ' . $e->getPrevious()->getMessage();
    }
    $slept = microtime(true) - $start >= $sleeps;
    printf("%-31s %s%s\n", $name, $result, $sleeps ? ($slept ? ', slept through' : ', cut short') : '');
}
echo $r->enter(function () { return 'next'; }), "\n";
?>
--EXPECT--
sleep() past the limit          0, slept through
usleep() past set_time_limit()  "woke", slept through
a loop past the limit           brenvix bailed out: Maximum execution time of 1 second exceeded
next
