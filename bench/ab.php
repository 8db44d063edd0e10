<?php
// Two builds of the module side by side: each round runs every case once
// in a fresh process of each build, the builds' order alternating, and
// prints the medians and their ratio (B / A).
//
//   php bench/ab.php A.so B.so [ROUNDS] [CASE...]
//
// CASE: string-1m, string-10m, hash-100k (a round trip through enter()),
// create-close (a runtime created and closed), idle-kib (resident memory
// per idle runtime, 100 open). The run of one case in one process:
//   php -n -d extension=X.so bench/ab.php --case=CASE
require __DIR__ . '/cases.php';
require __DIR__ . '/format.php';

function ab_rss_kib(): int
{
    $status = (string) file_get_contents('/proc/self/status');
    return preg_match('/^VmRSS:\s+(\d+) kB/m', $status, $match) ? (int) $match[1] : -1;
}

// The median of 9 batches of about 20 ms each, per job.
function ab_time(Closure $batch): float
{
    $batch(1);
    for ($n = 1; ; $n *= 2) {
        $start = hrtime(true);
        $batch($n);
        $ns = hrtime(true) - $start;
        if ($ns > 20e6 || $n >= 100000) {
            break;
        }
    }
    $samples = [];
    for ($i = 0; $i < 9; $i++) {
        $start = hrtime(true);
        $batch($n);
        $samples[] = (hrtime(true) - $start) / $n;
    }
    sort($samples);
    return $samples[4];
}

function ab_case(string $case): float
{
    $identity = function ($x) {
        return $x;
    };
    $payloads = ['string-1m' => 'bench_string:1048576', 'string-10m' => 'bench_string:10485760', 'hash-100k' => 'bench_hash:100000'];
    if (isset($payloads[$case])) {
        [$make, $size] = explode(':', $payloads[$case]);
        $value = $make((int) $size);
        $runtime = new brenvix\Runtime();
        return ab_time(function (int $n) use ($runtime, $identity, $value) {
            for ($i = 0; $i < $n; $i++) {
                $copy = $runtime->enter($identity, [$value]);
            }
        });
    }
    if ($case === 'create-close') {
        (new brenvix\Runtime())->close();
        return ab_time(function (int $n) {
            for ($i = 0; $i < $n; $i++) {
                $runtime = new brenvix\Runtime();
                $runtime->close();
            }
        });
    }
    if ($case === 'idle-kib') {
        $first = new brenvix\Runtime();
        $first->close();
        $base = ab_rss_kib();
        $open = [];
        for ($i = 0; $i < 100; $i++) {
            $open[] = new brenvix\Runtime();
        }
        return (ab_rss_kib() - $base) / 100;
    }
    throw new InvalidArgumentException("no case $case");
}

$options = getopt('', ['case:'], $rest);
if (isset($options['case'])) {
    echo ab_case($options['case']), "\n";
    exit(0);
}
$args = array_slice($argv, $rest);
if (count($args) < 2) {
    fwrite(STDERR, "usage: php bench/ab.php A.so B.so [ROUNDS] [CASE...]\n");
    exit(2);
}
$builds = ['A' => $args[0], 'B' => $args[1]];
$rounds = isset($args[2]) && preg_match("~^\d+$~", $args[2]) ? (int) $args[2] : 11;
$cases = array_slice($args, isset($args[2]) && preg_match("~^\d+$~", $args[2]) ? 3 : 2) ?: ['string-1m', 'string-10m', 'hash-100k', 'create-close', 'idle-kib'];
$samples = [];
for ($round = 0; $round < $rounds; $round++) {
    $order = $round % 2 ? ['B', 'A'] : ['A', 'B'];
    foreach ($cases as $case) {
        foreach ($order as $build) {
            $command = sprintf('%s -n -d memory_limit=-1 -d extension=%s %s --case=%s', escapeshellarg(PHP_BINARY),
                escapeshellarg($builds[$build]), escapeshellarg(__FILE__), escapeshellarg($case));
            $out = trim((string) shell_exec($command));
            if (!is_numeric($out)) {
                fwrite(STDERR, "$case with $build failed: $out\n");
                exit(1);
            }
            $samples[$case][$build][] = (float) $out;
        }
    }
    fwrite(STDERR, sprintf("[ab] round %d/%d\n", $round + 1, $rounds));
}
$median = function (array $values) {
    sort($values);
    return $values[intdiv(count($values), 2)];
};
printf("| case | A (%s) | B (%s) | B / A | paired p10–p90 |\n|---|---:|---:|---:|---:|\n", basename($builds['A']), basename($builds['B']));
foreach ($samples as $case => $by) {
    $ratios = array_map(function ($a, $b) {
        return $a > 0 ? $b / $a : 0;
    }, $by['A'], $by['B']);
    sort($ratios);
    $unit = $case === 'idle-kib' ? function ($v) {
        return sprintf('%.0f KiB', $v);
    } : 'format_ns';
    printf("| %s | %s | %s | %.2f | %.2f–%.2f |\n", $case, $unit($median($by['A'])), $unit($median($by['B'])),
        $median($ratios), $ratios[(int) (0.1 * (count($ratios) - 1))], $ratios[(int) ceil(0.9 * (count($ratios) - 1))]);
}
