<?php
// The process-based worker the benchmark compares against: one persistent
// PHP process reading serialize([job, args]) frames on stdin and answering
// serialize(result) frames on stdout.
require __DIR__ . '/cases.php';

$jobs = bench_jobs();
bench_pipe_setup(STDIN);
bench_pipe_setup(STDOUT);
bench_send(STDOUT, 'ready');

while (($frame = bench_receive(STDIN)) !== null) {
    [$name, $args] = unserialize($frame);
    $result = $jobs[$name](...$args);
    bench_send(STDOUT, serialize($result));
    unset($frame, $args, $result);
}
