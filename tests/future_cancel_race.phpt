--TEST--
Future::cancel() racing the job's end: the value is the result or "brenvix job cancelled", as cancel() said, and the next job is never hit by the cancel
--FILE--
<?php
$rounds = getenv('USE_ZEND_ALLOC') === '0' ? 300 : 2000;
$r = new brenvix\Runtime();
$seen = ['result' => 0, 'cancelled' => 0];
$wrong = [];
for ($i = 0; $i < $rounds; $i++) {
    $n = ($i % 40) * 50;
    $f = $r->run(function ($n) {
        $x = 0;
        for ($k = 0; $k < $n; $k++) { $x++; }
        usleep($n % 3 ? 0 : 10);
        return [$x, str_repeat('r', $n)];
    }, [$n]);
    /* some rounds surely end first, whatever the machine's speed; the others race */
    if ($i % 8 === 1) {
        while (!$f->done()) {
            usleep(20);
        }
    } elseif ($i % 4 === 2) {
        usleep($i % 200);
    }
    $cancelled = $f->cancel();
    try {
        $value = $f->value();
        $what = !$cancelled && $value === [$n, str_repeat('r', $n)] ? 'result' : 'wrong value ' . json_encode([$cancelled, $value]);
    } catch (brenvix\Exception $e) {
        $what = $cancelled && $e->getMessage() === 'brenvix job cancelled' ? 'cancelled' : 'wrong ' . $e->getMessage();
    }
    /* the next job runs right through a sleep: no stale cancel or signal reaches it */
    $next = $r->enter(function ($i) { return [$i, time_nanosleep(0, 200000)]; }, [$i]);
    if ($next !== [$i, true]) {
        $what = 'next job ' . json_encode($next);
    }
    if (isset($seen[$what])) {
        $seen[$what]++;
    } else {
        $wrong[] = "$i: $what";
    }
}
echo "wrong: ", json_encode(array_slice($wrong, 0, 5)), "\n";
echo "both outcomes: ", var_export($seen['result'] > 0 && $seen['cancelled'] > 0, true), "\n";
echo "after: ", $r->run(function () { return 'last'; })->value(), "\n";
$r->close();
?>
--EXPECT--
wrong: []
both outcomes: true
after: last
