--TEST--
Channels between threads: a pipeline across three runtimes, progress reports from a running job to its caller, and fan-in from many runtimes into one channel
--FILE--
<?php
/* pipeline: produce -> square -> sum, each stage its own runtime; close() ends each stage */
$numbers = new brenvix\Channel(4);
$squares = new brenvix\Channel();
$stages = [new brenvix\Runtime(), new brenvix\Runtime(), new brenvix\Runtime()];
$futures = [
    $stages[0]->run(function ($out) {
        for ($i = 1; $i <= 100; $i++) {
            $out->send($i);
        }
        $out->close();
    }, [$numbers]),
    $stages[1]->run(function ($in, $out) {
        try {
            for (;;) {
                $n = $in->recv(30);
                $out->send(['n' => $n, 'square' => $n * $n], 30);
            }
        } catch (brenvix\Exception $e) {
            $out->close();
            return $e->getMessage();
        }
    }, [$numbers, $squares]),
    $stages[2]->run(function ($in) {
        $sum = 0;
        $count = 0;
        try {
            for (;;) {
                $sum += $in->recv(30)['square'];
                $count++;
            }
        } catch (brenvix\Exception $e) {
            return "$count values, sum $sum";
        }
    }, [$squares]),
];
echo 'pipeline: ', $futures[1]->value(30), '; ', $futures[2]->value(30), "\n";

/* progress: the caller reads reports while the job runs, then collects its value */
$progress = new brenvix\Channel(16);
$job = $stages[0]->run(function ($progress) {
    $done = 0;
    for ($step = 1; $step <= 5; $step++) {
        $done += 20;
        $progress->send(['step' => $step, 'percent' => $done]);
    }
    $progress->close();
    return 'finished';
}, [$progress]);
$reports = [];
try {
    for (;;) {
        $report = $progress->recv(30);
        $reports[] = $report['percent'] . '%';
    }
} catch (brenvix\Exception $e) {
    $reports[] = $e->getMessage();
}
echo 'progress: ', implode(', ', $reports), '; ', $job->value(30), "\n";

/* progress on an unbuffered channel: each report waits for the caller */
$ticks = new brenvix\Channel(0);
$job = $stages[1]->run(function ($ticks) {
    for ($i = 1; $i <= 3; $i++) {
        $ticks->send($i, 30);
    }
    return 'sent 3';
}, [$ticks]);
echo 'ticks: ', $ticks->recv(30), $ticks->recv(30), $ticks->recv(30), '; ', $job->value(30), "\n";

/* fan-in: six runtimes, each sends its results into one channel */
$results = new brenvix\Channel(3);
$workers = [];
$jobs = [];
for ($w = 0; $w < 6; $w++) {
    $workers[$w] = new brenvix\Runtime();
    $jobs[$w] = $workers[$w]->run(function ($w, $out) {
        for ($i = 0; $i < 50; $i++) {
            $out->send([$w, $i], 30);
        }
    }, [$w, $results]);
}
$seen = array_fill(0, 6, []);
for ($k = 0; $k < 300; $k++) {
    [$w, $i] = $results->recv(30);
    $seen[$w][] = $i;
}
$inOrder = true;
foreach ($seen as $w => $list) {
    $inOrder = $inOrder && $list === range(0, 49);
}
echo 'fan-in: ', array_sum(array_map('count', $seen)), ' values, each sender in order: ', var_export($inOrder, true), "\n";
foreach ($jobs as $j) {
    $j->value(30);
}
?>
--EXPECT--
pipeline: brenvix channel closed; 100 values, sum 338350
progress: 20%, 40%, 60%, 80%, 100%, brenvix channel closed; finished
ticks: 123; sent 3
fan-in: 300 values, each sender in order: true
