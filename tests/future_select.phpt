--TEST--
Future::select(): the key of the first settled future (done, failed, cancelled, of a closed runtime), in the array's order, across runtimes and pools, waking as a job ends; null at the time-out; refusals of what is not a list of futures or a time
--INI--
display_errors=0
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-select-' . getmypid();
@mkdir($dir);
/* waits for a file */
$wait = function (string $file) {
    for ($t = 0; $t < 60000 && !file_exists($file); $t++) {
        usleep(1000);
    }
    return substr($file, strrpos($file, "/") + 1);
};
$r = new brenvix\Runtime();
$p = new brenvix\Pool(2);
/* made and closed before any other job runs: 7.1 counts the names of
 * internal functions in every thread, also as a thread starts and stops */
$closing = new brenvix\Runtime();
$closed = $closing->run(function () { return 'closed'; });
$closing->close();

/* each job waits for a file of its own, which the caller makes once it has
 * the one before: they settle in turn, and select() wakes for each as its
 * worker ends it, whichever runtime or pool it is */
$futures = [
    'c' => $p->run($wait, ["$dir/c"]),
    7 => $r->run($wait, ["$dir/b"]),
    'a' => $p->run($wait, ["$dir/a"]),
];
$order = [];
foreach (['a', 'b', 'c'] as $file) {
    touch("$dir/$file");
    $key = brenvix\Future::select($futures, 60);
    $order[] = var_export($key, true) . '=' . $futures[$key]->value();
    unset($futures[$key]);
}
echo "as they came: ", implode(' ', $order), "\n";

/* the time-out, with nothing settled */
$held = $p->run($wait, ["$dir/held"]);
foreach ([0, 0.05, null] as $timeout) {
    if ($timeout === null) {
        touch("$dir/held");
    }
    echo "timeout ", var_export($timeout, true), ": ", var_export(brenvix\Future::select(['held' => $held], $timeout), true), "\n";
}

/* what settled: failed, cancelled, collected, of a closed runtime; the first in the array's order wins */
$pending = $p->run($wait, ["$dir/pending"]);
$failed = $r->run(function () { throw new LogicException('no'); });
$cancelled = $p->run(function () { return 'never'; });
$cancelled->cancel();
$collected = $r->run(function () { return 'collected'; });
$collected->value();
foreach (['failed' => $failed, 'cancelled' => $cancelled, 'closed' => $closed, 'collected' => $collected] as $name => $settled) {
    echo "$name: ", var_export(brenvix\Future::select([$pending, $pending, 'x' => $settled, 'y' => $held], 5), true), "\n";
}
touch("$dir/pending");
echo "pending: ", brenvix\Future::select([$pending]), "\n";

/* keep two in flight, the first answer of each round wins */
$inFlight = [];
$results = [];
for ($i = 0; $i < 6; $i++) {
    if (count($inFlight) === 2) {
        $key = brenvix\Future::select($inFlight);
        $results[] = $inFlight[$key]->value();
        unset($inFlight[$key]);
    }
    $inFlight[$i] = $p->run(function ($i) { return $i * 10; }, [$i]);
}
foreach ($inFlight as $f) {
    $results[] = $f->value();
}
sort($results);
echo "in flight: ", implode(',', $results), "\n";

$refused = [
    'no arguments' => function () { brenvix\Future::select(); },
    'not an array' => function () use ($held) { brenvix\Future::select($held); },
    'empty' => function () { brenvix\Future::select([]); },
    'a string' => function () use ($held) { brenvix\Future::select([$held, 'future']); },
    'another object' => function () use ($held) { brenvix\Future::select([$held, new stdClass()]); },
    'an array of futures' => function () use ($held) { brenvix\Future::select([[$held]]); },
    'a negative timeout' => function () use ($held) { brenvix\Future::select([$held], -1); },
    'an infinite timeout' => function () use ($held) { brenvix\Future::select([$held], INF); },
    'a timeout of NAN' => function () use ($held) { brenvix\Future::select([$held], NAN); },
    'a timeout string' => function () use ($held) { brenvix\Future::select([$held], '1'); },
];
foreach ($refused as $what => $call) {
    try {
        $call();
        echo "$what: accepted\n";
    } catch (brenvix\Exception $e) {
        echo "$what: ", $e->getMessage(), "\n";
    }
}
array_map('unlink', glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
as they came: 'a'=a 7=b 'c'=c
timeout 0: NULL
timeout 0.05: NULL
timeout NULL: 'held'
failed: 'x'
cancelled: 'x'
closed: 'x'
collected: 'x'
pending: 0
in flight: 0,10,20,30,40,50
no arguments: array of futures, or futures and timeout expected
not an array: array of futures, or futures and timeout expected
empty: no futures to select from
a string: only brenvix\Future objects can be selected from
another object: only brenvix\Future objects can be selected from
an array of futures: only brenvix\Future objects can be selected from
a negative timeout: timeout must be a finite number of seconds, 0 or more
an infinite timeout: timeout must be a finite number of seconds, 0 or more
a timeout of NAN: timeout must be a finite number of seconds, 0 or more
a timeout string: optional timeout in seconds expected
