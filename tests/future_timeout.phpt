--TEST--
Future::value() with a timeout waits at most that long, then throws and leaves the job as it was; bad timeouts are refused
--FILE--
<?php
function attempt(callable $call) {
    try {
        return 'gave ' . json_encode($call());
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage();
    }
}
$r = new brenvix\Runtime();
/* the jobs wait for the gate, so that no wait of the test's can be too
 * short however slowly the machine runs */
$gate = new brenvix\Channel(1);
$slow = $r->run(function ($gate) { $gate->recv(); return 'slow'; }, [$gate]);
$start = microtime(true);
echo "0.2 s: ", attempt(function () use ($slow) { return $slow->value(0.2); }), "\n";
$waited = microtime(true) - $start;
echo "waited 0.2 s: ", var_export($waited >= 0.19, true), ", done: ", var_export($slow->done(), true), "\n";
echo "0 s: ", attempt(function () use ($slow) { return $slow->value(0); }), "\n";
$gate->send('go');
echo "null: ", attempt(function () use ($slow) { return $slow->value(null); }), "\n";
echo "0 s once done: ", attempt(function () use ($slow) { return $slow->value(0); }), "\n";

$quick = $r->run(function () { return 'quick'; });
echo "30 s: ", attempt(function () use ($quick) { return $quick->value(30); }), "\n";

/* a timed-out wait leaves the output of the jobs before it in order */
$r->run(function ($gate) { $gate->recv(); echo "first job's output\n"; }, [$gate]);
$late = $r->run(function ($gate) { $gate->recv(); echo "late job's output\n"; return 'late'; }, [$gate]);
echo "timed out: ", attempt(function () use ($late) { return $late->value(0.01); }), "\n";
$gate->send('go');
$gate->send('go');
echo "then: ", attempt(function () use ($late) { return $late->value(); }), "\n";

foreach ([
    'negative'  => [-0.5],
    'INF'       => [INF],
    'NAN'       => [NAN],
    'string'    => ['1'],
    'array'     => [[1]],
    'two'       => [1, 2],
] as $name => $args) {
    printf("%-9s %s\n", $name, attempt(function () use ($quick, $args) { return $quick->value(...$args); }));
}
$r->close();
echo "closed, 0 s: ", attempt(function () use ($quick) { return $quick->value(0); }), "\n";
?>
--EXPECT--
0.2 s: brenvix\Exception: brenvix timed out
waited 0.2 s: true, done: false
0 s: brenvix\Exception: brenvix timed out
null: gave "slow"
0 s once done: gave "slow"
30 s: gave "quick"
timed out: brenvix\Exception: brenvix timed out
then: first job's output
late job's output
gave "late"
negative  brenvix\Exception: timeout must be a finite number of seconds, 0 or more
INF       brenvix\Exception: timeout must be a finite number of seconds, 0 or more
NAN       brenvix\Exception: timeout must be a finite number of seconds, 0 or more
string    brenvix\Exception: optional timeout in seconds expected
array     brenvix\Exception: optional timeout in seconds expected
two       brenvix\Exception: no arguments expected
closed, 0 s: gave "quick"
