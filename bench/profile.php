<?php
// Repeats one case of the benchmark for a profiler, with the module loaded:
//
//   perf record -g -- php -n -d memory_limit=-1 -d extension=brenvix.so bench/profile.php CASE [SECONDS]
//   valgrind --tool=callgrind php ... bench/profile.php CASE 1
//
// CASE: empty, hash (100,000 string keys), string10k, string100k,
// string10m, code1000 (the closure of 1,000 statements), or serialize-hash
// (the serialize floor of the hash, in one process). Prints the jobs run
// and the time per job on stderr.
require __DIR__ . '/cases.php';

[, $name, $seconds] = $argv + [null, null, '5'];
$jobs = bench_jobs();
$cases = [
    'empty' => [$jobs['empty'], []],
    'hash' => [$jobs['identity'], [bench_hash(100000)]],
    'string10k' => [$jobs['identity'], [bench_string(10 * BENCH_KIB)]],
    'string100k' => [$jobs['identity'], [bench_string(100 * BENCH_KIB)]],
    'string10m' => [$jobs['identity'], [bench_string(10240 * BENCH_KIB)]],
    'code1000' => [$jobs['code1000'], [42]],
    'serialize-hash' => [null, [bench_hash(100000)]],
];
if (!isset($cases[$name])) {
    fwrite(STDERR, 'usage: profile.php ' . implode('|', array_keys($cases)) . " [SECONDS]\n");
    exit(2);
}
[$job, $args] = $cases[$name];
$runtime = $job ? new brenvix\Runtime() : null;
$until = microtime(true) + (float) $seconds;
$start = microtime(true);
for ($n = 0; $n === 0 || microtime(true) < $until; $n++) {
    if ($runtime) {
        $value = $runtime->enter($job, $args);
    } else {
        $value = unserialize(serialize($jobs['identity'](...unserialize(serialize($args)))));
    }
    unset($value);
}
$runtime && $runtime->close();
fprintf(STDERR, "%s: %d jobs, %.1f us a job\n", $name, $n, (microtime(true) - $start) / $n * 1e6);
