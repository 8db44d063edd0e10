<?php
// Runtimes by the thousand, all kept open: the time each creation takes as
// more are open (the median of each step of STEP runtimes), the resident
// memory each adds, then the time each close takes. Prints JSON lines; a
// step's from_ns and to_ns are CLOCK_MONOTONIC (hrtime()), so that a
// profile taken with `perf record -k CLOCK_MONOTONIC` can be cut by step.
//
//   php -n -d extension=brenvix.so bench/many.php [COUNT] [STEP]
require __DIR__ . '/cases.php';

function many_rss_kib(): int
{
    $status = (string) file_get_contents('/proc/self/status');
    return preg_match('/^VmRSS:\s+(\d+) kB/m', $status, $match) ? (int) $match[1] : -1;
}

$count = (int) ($argv[1] ?? 10000);
$step = (int) ($argv[2] ?? 500);
(new brenvix\Runtime())->close();
$open = [];
$base = many_rss_kib();
for ($from = 0; $from < $count; $from += $step) {
    $times = [];
    $rss = many_rss_kib();
    $stepStart = hrtime(true);
    for ($i = 0; $i < $step && $from + $i < $count; $i++) {
        $start = hrtime(true);
        $open[] = new brenvix\Runtime();
        $times[] = hrtime(true) - $start;
    }
    sort($times);
    echo json_encode(['open' => $from, 'from_ns' => $stepStart, 'to_ns' => hrtime(true), 'create_us' => round($times[intdiv(count($times), 2)] / 1e3, 1),
        'p90_us' => round($times[(int) (0.9 * (count($times) - 1))] / 1e3, 1),
        'kib_each' => round((many_rss_kib() - $rss) / count($times), 1)]), "\n";
}
$times = [];
while ($open) {
    $runtime = array_pop($open);
    $start = hrtime(true);
    $runtime->close();
    $times[] = hrtime(true) - $start;
    unset($runtime);
}
sort($times);
echo json_encode(['close_us' => round($times[intdiv(count($times), 2)] / 1e3, 1), 'kib_per_runtime' => null]), "\n";
