--TEST--
What run() keeps for its caller counts against the caller's memory_limit: queued arguments and bound variables, and results whose futures are held; a run() or a result past it fails alone, the caller goes on, and every count goes with its future, by value(), cancel(), close() or drop
--FILE--
<?php
ini_set('memory_limit', '64M');
$r = new brenvix\Runtime(['display_errors' => '0']);
$big = str_repeat('a', 4 << 20);
$flag = tempnam(sys_get_temp_dir(), 'brenvix-held');

/* the worker waits in this job until the flag goes, so that nothing queued after it runs */
function block($r, $flag) {
    touch($flag);
    return $r->run(function ($flag) {
        for ($i = 0; $i < 60000 && file_exists($flag); $i++) {
            usleep(1000);
        }
    }, [$flag]);
}
/* the numbers of a text, but the first few, as N */
function numbers($s, $kept = 0) {
    for ($i = 0, $n = strlen($s), $out = ''; $i < $n; ) {
        $digits = strspn($s, '0123456789', $i);
        if ($digits && $kept-- <= 0) {
            $out .= 'N';
        } else {
            $out .= substr($s, $i, max(1, $digits));
        }
        $i += max(1, $digits);
    }
    return $out;
}
function why(brenvix\Exception $e) {
    $why = $e->getPrevious();
    if (!$why) {
        return $e->getMessage();
    }
    return $e->getMessage() . ': ' . get_class($why) . ' ' . numbers($why->getMessage(), 1);
}
/* queues jobs until run() refuses one: how many it took, and why it refused */
function fill($r, $make, &$futures) {
    for ($i = 0; $i < 100; $i++) {
        try {
            $futures[] = $make();
        } catch (brenvix\Exception $e) {
            return [$i, why($e)];
        }
    }
    return [$i, 'none refused'];
}
/* made here: a caller that binds what the job binds is refused */
$bound = function () use ($big) { return strlen($big); };
$kinds = [
    'arguments' => function () use ($r, $big) { return $r->run(function ($s) { return strlen($s); }, [$big]); },
    'bound'     => function () use ($r, $bound) { return $r->run($bound); },
    'static'    => function () use ($r, $big) {
        $job = function ($set = null) { static $s; if ($set !== null) { $s = $set; } return strlen((string) $s); };
        $job($big);
        return $r->run($job);
    },
];
foreach ($kinds as $name => $make) {
    $taken = [];
    foreach (['first', 'again after cancel()', 'again after value()'] as $round) {
        $blocker = block($r, $flag);
        $futures = [];
        list($count, $why) = fill($r, $make, $futures);
        $taken[] = $count;
        /* a small job still fits beside them, and the caller goes on */
        $small = $r->run(function () { return 'small'; });
        echo "$name, $round: ", $count > 8 ? 'several' : $count, " queued, then $why\n";
        if ($round === 'first') {
            foreach ($futures as $f) {
                $f->cancel();
            }
            unlink($flag);
        } else {
            unlink($flag);
            foreach ($futures as $f) {
                $f->value();
            }
        }
        echo '  then: ', $small->value(), "\n";
        unset($f);
        $futures = [];
        $blocker = $small = null;
    }
    echo "  the same number each time: ", count(array_unique($taken)) === 1 ? 'yes' : 'no: ' . implode(',', $taken), "\n";
}

/* results whose futures are held: the first that would pass the limit fails its own job */
$results = [];
for ($i = 0; $i < 24; $i++) {
    $results[] = $r->run(function () { return str_repeat('r', 4 << 20); });
}
$said = [];
foreach ($results as $f) {
    try {
        $said[] = strlen($f->value()) === 4 << 20 ? 'kept' : 'wrong';
    } catch (brenvix\Exception $e) {
        $said[] = why($e);
    }
}
$counted = array_count_values($said);
ksort($counted);
foreach ($counted as $what => $n) {
    echo $n > 8 ? 'several' : $n, " $what\n";
}
/* dropped: they count no more */
unset($f);
$results = [];
echo strlen($r->run(function () { return str_repeat('r', 4 << 20); })->value()), "\n";

/* held by futures past close(): counted until they go */
$kept = [];
for ($i = 0; $i < 10; $i++) {
    $kept[] = $r->run(function () { return str_repeat('k', 4 << 20); });
}
$r->close();
$r2 = new brenvix\Runtime();
try {
    $r2->run(function ($s) {}, [str_repeat('b', 24 << 20)]);
} catch (brenvix\Exception $e) {
    echo why($e), "\n";
}
/* its trace holds the string */
unset($e);
$kept = [];
$r2->run(function ($s) {}, [str_repeat('b', 24 << 20)])->value();
echo "after the futures went: fits\n";
$r2->close();
?>
--EXPECTF--
arguments, first: several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
arguments, again after cancel(): several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
arguments, again after value(): several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
  the same number each time: yes
bound, first: several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
bound, again after cancel(): several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
bound, again after value(): several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
  the same number each time: yes
static, first: several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
static, again after cancel(): several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
static, again after value(): several queued, then brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
  then: small
  the same number each time: yes
several brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's result of N bytes refused)
several kept
4194304
brenvix bailed out: brenvix\Exception Allowed memory size of 67108864 bytes exhausted by what brenvix holds for the caller (N bytes held, the job's copies of N bytes refused)
after the futures went: fits
