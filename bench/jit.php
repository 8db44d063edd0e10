<?php
// A CPU-bound job run by its owner and by a worker, in one process whose
// opcache settings scripts/bench.sh chooses (the JIT off, tracing, or
// function). Rounds interleave the two; prints one JSON line per job of
// the medians, in milliseconds, and one of N runtimes running at once:
//
//   php -n -d zend_extension=opcache.so -d opcache.enable_cli=1 -d opcache.jit=tracing
//       -d opcache.jit_buffer_size=64M -d extension=brenvix.so bench/jit.php [--rounds=N] [--quick]
//
// Both jobs call nothing but the engine's own instructions, so a worker
// may run opcache's shared code, and the JIT's, in place.

function jit_jobs(): array
{
    return [
        // a Mandelbrot set of 200 x 100 points, 250 iterations at most
        'mandelbrot' => function (int $width, int $height): int {
            $inside = 0;
            for ($y = 0; $y < $height; $y++) {
                $ci = 2.0 * $y / $height - 1.0;
                for ($x = 0; $x < $width; $x++) {
                    $cr = 3.0 * $x / $width - 2.0;
                    $zr = 0.0;
                    $zi = 0.0;
                    $i = 0;
                    while ($i < 250 && $zr * $zr + $zi * $zi < 4.0) {
                        $t = $zr * $zr - $zi * $zi + $cr;
                        $zi = 2.0 * $zr * $zi + $ci;
                        $zr = $t;
                        $i++;
                    }
                    if ($i === 250) {
                        $inside++;
                    }
                }
            }
            return $inside;
        },
        // integer arithmetic, no allocation
        'busy' => function (int $n): int {
            $a = 1;
            for ($i = 0; $i < $n; $i++) {
                $a = ($a * 31 + $i) % 1000003;
            }
            return $a;
        },
    ];
}

function jit_median(array $samples): float
{
    sort($samples);
    $n = count($samples);
    return $n % 2 ? $samples[intdiv($n, 2)] : ($samples[$n / 2 - 1] + $samples[$n / 2]) / 2;
}

$options = getopt('', ['rounds:', 'quick']);
$rounds = (int) ($options['rounds'] ?? (array_key_exists('quick', $options) ? 3 : 15));
$args = ['mandelbrot' => [200, 100], 'busy' => [1000000]];
$status = function_exists('opcache_get_status') ? opcache_get_status(false) : false;
$mode = is_array($status) && !empty($status['jit']['on']) ? ini_get('opcache.jit') : 'off';

$runtime = new brenvix\Runtime();
foreach (jit_jobs() as $name => $job) {
    $owner = $worker = [];
    // warm both: the JIT compiles hot code on its first runs
    for ($i = 0; $i < 3; $i++) {
        $expected = $job(...$args[$name]);
        if ($runtime->enter($job, $args[$name]) !== $expected) {
            fwrite(STDERR, "[jit] $name: the worker's result differs\n");
            exit(1);
        }
    }
    for ($r = 0; $r < $rounds; $r++) {
        $t = hrtime(true);
        $job(...$args[$name]);
        $owner[] = (hrtime(true) - $t) / 1e6;
        $t = hrtime(true);
        $runtime->enter($job, $args[$name]);
        $worker[] = (hrtime(true) - $t) / 1e6;
    }
    $o = jit_median($owner);
    $w = jit_median($worker);
    echo json_encode(['job' => $name, 'jit' => $mode, 'owner_ms' => round($o, 3),
        'worker_ms' => round($w, 3), 'ratio' => round($w / $o, 3)]), "\n";
}
$runtime->close();

// N runtimes at once, each given the Mandelbrot job of 4 times the points:
// N x one job in a worker alone / the wall time of the N at once
$n = max(1, min(4, (int) shell_exec('nproc 2>/dev/null') - 1));
$job = jit_jobs()['mandelbrot'];
$runtimes = [];
for ($i = 0; $i < $n; $i++) {
    $runtimes[] = new brenvix\Runtime();
    $runtimes[$i]->enter($job, [400, 200]);
}
$alone = $together = [];
for ($r = 0; $r < $rounds; $r++) {
    $t = hrtime(true);
    $runtimes[0]->enter($job, [400, 200]);
    $alone[] = (hrtime(true) - $t) / 1e6;
    $t = hrtime(true);
    $futures = [];
    foreach ($runtimes as $each) {
        $futures[] = $each->run($job, [400, 200]);
    }
    foreach ($futures as $future) {
        $future->value();
    }
    $together[] = (hrtime(true) - $t) / 1e6;
}
$a = jit_median($alone);
$w = jit_median($together);
echo json_encode(['job' => "mandelbrot x$n", 'jit' => $mode, 'alone_ms' => round($a, 3),
    'together_ms' => round($w, 3), 'speedup' => round($n * $a / $w, 2)]), "\n";
foreach ($runtimes as $each) {
    $each->close();
}
