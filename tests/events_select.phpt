--TEST--
events() of a runtime and of a pool: a stream that stream_select() waits on beside a socket, readable while a settled future is not collected, drained by the collection of the last (value() or the future let go), a cancelled job counting as settled
--FILE--
<?php
$p = new brenvix\Pool(2);
$r = new brenvix\Runtime();
$poolEvents = $p->events();
$runtimeEvents = $r->events();
function readable(array $streams): array {
    $read = $streams;
    $write = $except = null;
    return stream_select($read, $write, $except, 0) > 0 ? array_keys($read) : [];
}
echo "idle: ", json_encode(readable([$poolEvents, $runtimeEvents])), "\n";

/* a loop driven by a socket and by both streams: each message on the socket
 * gives a job; each job collected sends the next message, until 8 are done */
[$near, $far] = stream_socket_pair(STREAM_PF_UNIX, STREAM_SOCK_STREAM, STREAM_IPPROTO_IP);
fwrite($far, "job\n");
$pending = [];
$given = $collected = 0;
$results = [];
$wakes = ['socket' => 0, 'pool' => 0, 'runtime' => 0];
while ($collected < 8) {
    $read = ['socket' => $near, 'pool' => $poolEvents, 'runtime' => $runtimeEvents];
    $write = $except = null;
    if (stream_select($read, $write, $except, 60) < 1) {
        echo "stalled\n";
        break;
    }
    foreach ($read as $name => $stream) {
        $wakes[$name]++;
        if ($name === 'socket') {
            fgets($near);
            $to = $given % 3 === 2 ? 'runtime' : 'pool';
            $pending[$given] = [$to, ($to === 'pool' ? $p : $r)->run(function ($i) { usleep(1000 * ($i % 4)); return $i * $i; }, [$given])];
            $given++;
            continue;
        }
        /* collect as they come: whatever of this stream's has settled */
        foreach ($pending as $i => [$of, $future]) {
            if ($of === $name && $future->done()) {
                $results[$i] = $future->value();
                unset($pending[$i]);
                $collected++;
                fwrite($far, "job\n");
            }
        }
    }
}
ksort($results);
echo "results: ", implode(',', $results), "\n";
echo "woken by each: ", json_encode(array_map(function ($n) { return $n > 0; }, $wakes)), "\n";
stream_set_blocking($near, false);
fgets($near);
echo "after the loop: ", json_encode(readable([$poolEvents, $runtimeEvents, $near])), "\n";

/* exactly when it is readable */
$a = $p->run(function () { return 'a'; });
$b = $p->run(function () { return 'b'; });
while (brenvix\Future::select([$a], 30) === null || brenvix\Future::select([$b], 30) === null);
echo "two settled: ", json_encode(readable([$poolEvents])), "\n";
$a->value();
echo "one collected: ", json_encode(readable([$poolEvents])), "\n";
$b->value();
echo "both collected: ", json_encode(readable([$poolEvents])), "\n";
$b->value();
echo "collected again: ", json_encode(readable([$poolEvents])), "\n";

$c = $r->run(function () { return 'c'; });
brenvix\Future::select([$c], 30);
echo "settled, runtime: ", json_encode(readable([$runtimeEvents, $poolEvents])), "\n";
unset($c);
echo "its future let go: ", json_encode(readable([$runtimeEvents])), "\n";

$hold = $r->run(function () { usleep(200000); });
$queued = $r->run(function () { return 'never'; });
$queued->cancel();
echo "cancelled while queued: ", json_encode(readable([$runtimeEvents])), "\n";
try {
    $queued->value();
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), ": ", json_encode(readable([$runtimeEvents])), "\n";
}
$hold->value();

/* a stream of its own each time: closing one leaves the others */
$another = $p->events();
fclose($poolEvents);
$d = $p->run(function () { return 'd'; });
brenvix\Future::select([$d], 30);
echo "another stream: ", json_encode(readable([$another])), "\n";
$d->value();
echo "drained: ", json_encode(readable([$another])), "\n";

$p->close();
$r->close();
foreach (['pool' => $p, 'runtime' => $r] as $name => $closed) {
    try {
        $closed->events();
    } catch (brenvix\Exception $e) {
        echo "$name closed: ", $e->getMessage(), "\n";
    }
}
?>
--EXPECT--
idle: []
results: 0,1,4,9,16,25,36,49
woken by each: {"socket":true,"pool":true,"runtime":true}
after the loop: []
two settled: [0]
one collected: [0]
both collected: []
collected again: []
settled, runtime: [0]
its future let go: []
cancelled while queued: [0]
brenvix job cancelled: []
another stream: [0]
drained: []
pool closed: brenvix unusable
runtime closed: brenvix unusable
