--TEST--
Future::cancel() stops a running job at its next instruction, in a loop, asleep or after an internal call; its value is "brenvix job cancelled", its output is dropped, and the runtime takes its next jobs
--FILE--
<?php
function attempt(callable $call) {
    try {
        return 'gave ' . json_encode($call());
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage();
    }
}
function started($r) {
    /* the job is running once the worker takes nothing else: a short wait is enough for a test */
    usleep(100000);
}
$r = new brenvix\Runtime(['display_errors' => '1']);
$jobs = [
    'CPU loop'      => function () { echo "loop's output\n"; for (;;) { } },
    'sleep()'       => function () { echo "sleep's output\n"; sleep(90); echo "woke\n"; return 'slept'; },
    'usleep()'      => function () { usleep(90000000); return 'slept'; },
    'calls'         => function () { $n = 0; for (;;) { $n += strlen(str_repeat('x', 10)); } },
    'internal call' => function () { password_hash('x', PASSWORD_BCRYPT, ['cost' => 12]); echo "after the call\n"; for (;;) { } },
];
/* in time: well before a sleeping job would wake, also under valgrind */
foreach ($jobs as $name => $job) {
    $start = microtime(true);
    $f = $r->run($job);
    started($r);
    $cancel = $f->cancel();
    $again = $f->cancel();
    $value = attempt(function () use ($f) { return $f->value(); });
    $next = $r->enter(function () { return 'next'; });
    printf("%-13s cancel: %s, again: %s, done: %s, value: %s, next: %s, in time: %s\n", $name,
        var_export($cancel, true), var_export($again, true), var_export($f->done(), true), $value, $next,
        var_export(microtime(true) - $start < 45, true));
}

$f = $r->run(function () { return 'finished'; });
echo "finished first: ", $f->value(), ", cancel: ", var_export($f->cancel(), true), ", value: ", $f->value(), "\n";

/* a wait that timed out, then a cancel */
$f = $r->run(function () { for (;;) { } });
echo "timed out: ", attempt(function () use ($f) { return $f->value(0.2); }), "\n";
echo "then cancel: ", var_export($f->cancel(), true), ", value: ", attempt(function () use ($f) { return $f->value(); }), "\n";

/* a running job and one queued behind it, both cancelled; the jobs around them run */
$before = $r->run(function () { echo "before\n"; return 1; });
$running = $r->run(function () { for (;;) { } });
$queued = $r->run(function () { echo "queued ran\n"; return 2; });
$after = $r->run(function () { echo "after\n"; return 3; });
started($r);
/* the queued one first: once the running one stops, the worker may take it at once */
$queuedCancelled = $queued->cancel();
$runningCancelled = $running->cancel();
echo "running: ", var_export($runningCancelled, true), ", queued: ", var_export($queuedCancelled, true), "\n";
$value = $after->value();
echo "after: ", $value, ", before: ", $before->value(), "\n";

/* a job that defined functions and set globals: the next sees the request opened again */
$f = $r->run(function () { $GLOBALS['set'] = 1; ini_set('precision', '5'); for (;;) { } });
started($r);
$f->cancel();
echo "fresh request: ", json_encode($r->enter(function () { return [isset($GLOBALS['set']), ini_get('precision')]; })), "\n";

/* close() and destruction wait for a job cancelled as they start */
$f = $r->run(function () { for (;;) { } });
started($r);
$f->cancel();
$r->close();
echo "closed, value: ", attempt(function () use ($f) { return $f->value(); }), ", cancel: ", var_export($f->cancel(), true), "\n";
$dropped = new brenvix\Runtime();
$g = $dropped->run(function () { for (;;) { } });
started($dropped);
$g->cancel();
unset($dropped);
echo "dropped, value: ", attempt(function () use ($g) { return $g->value(); }), "\n";
?>
--EXPECT--
CPU loop      cancel: true, again: true, done: true, value: brenvix\Exception: brenvix job cancelled, next: next, in time: true
sleep()       cancel: true, again: true, done: true, value: brenvix\Exception: brenvix job cancelled, next: next, in time: true
usleep()      cancel: true, again: true, done: true, value: brenvix\Exception: brenvix job cancelled, next: next, in time: true
calls         cancel: true, again: true, done: true, value: brenvix\Exception: brenvix job cancelled, next: next, in time: true
internal call cancel: true, again: true, done: true, value: brenvix\Exception: brenvix job cancelled, next: next, in time: true
finished first: finished, cancel: false, value: finished
timed out: brenvix\Exception: brenvix timed out
then cancel: true, value: brenvix\Exception: brenvix job cancelled
running: true, queued: true
before
after
after: 3, before: 1
fresh request: [false,"14"]
closed, value: brenvix\Exception: brenvix job cancelled, cancel: true
dropped, value: brenvix\Exception: brenvix job cancelled
