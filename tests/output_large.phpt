--TEST--
Several MiB of a job's output reach the caller whole and in order, handed over while the job still runs; what a worker writes as it stops is kept whole
--FILE--
<?php
$r = new brenvix\Runtime(['memory_limit' => '64M']);

// The sizes of the first jobs, scaled by the scripts' BRENVIX_TEST_LOAD
// (percent; under valgrind on a small machine).
$load = getenv('BRENVIX_TEST_LOAD');
$load = $load === false ? 100 : max(10, min(100, (int) $load));

// The same output made by the job and in the caller.
$jobs = [
    'one write' => function ($load) { echo str_repeat('0123456789abcdef', intdiv((6 << 16) * $load, 100)); },
    'small writes' => function ($load) {
        for ($i = 0, $n = 1500 * $load; $i < $n; $i++) {
            echo $i, str_repeat('.', $i % 50), ';';
        }
    },
    'mixed' => function ($load) {
        for ($i = 0, $n = intdiv(40 * $load, 100); $i < $n; $i++) {
            echo "[$i]";
            echo str_repeat(chr(65 + $i % 26), 70000 + $i);
            ob_start();
            echo str_repeat('b', 30000);
            ob_end_flush();
        }
    },
];
foreach ($jobs as $name => $job) {
    ob_start();
    $r->enter($job, [$load]);
    $got = ob_get_clean();
    ob_start();
    $job($load);
    $expected = ob_get_clean();
    echo $name, ': ', strlen($got) > (3 << 20) * $load / 100 && $got === $expected ? 'same' : 'differs', "\n";
}

// The caller writes the job's output while the job runs: a handler of the
// caller's counts what it got into a file, which the job reads.
$file = tempnam(sys_get_temp_dir(), 'brenvix-output');
file_put_contents($file, '0');
$received = 0;
ob_start(function ($buffer) use ($file, &$received) {
    $received += strlen($buffer);
    file_put_contents($file, (string) $received);
    return '';
}, 4096);
$seen = $r->enter(function ($file) {
    for ($i = 0; $i < 1024; $i++) {
        echo str_repeat('x', 1024);
    }
    clearstatcache();
    return (int) file_get_contents($file);
}, [$file]);
ob_end_clean();
unlink($file);
var_dump($seen > (512 << 10), $received === 1 << 20);

// Output made as the worker stops, when no one waits for it.
$r->enter(function () {
    register_shutdown_function('printf', '%s', str_repeat('s', 3 << 20));
});
ob_start();
$r->close();
var_dump(ob_get_clean() === str_repeat('s', 3 << 20));
?>
--EXPECT--
one write: same
small writes: same
mixed: same
bool(true)
bool(true)
bool(true)
