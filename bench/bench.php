<?php
// Runs every case of the benchmark side by side and writes the raw figures
// as JSON. Run by scripts/bench.sh on the release host with the module
// loaded:
//
//   php -n -d memory_limit=-1 -d extension=brenvix.so bench/bench.php --floor=gate_floor
//       --extension=brenvix.so --out=raw.json [--rounds=N] [--target-ms=N]
//       [--budget-s=N] [--quick] [--only=GROUP,...] [--node=PATH] [--python=PATH]
//
// --thread-floor names bench/thread_floor.c built for this host: the engine's
// own cost of a thread with a context and a request, with nothing of the
// module (create and close, idle memory).
// --node and --python name the peers' interpreters (bench/peers/): Node's
// worker_threads, and Python's multiprocessing and, from 3.13 on, its
// subinterpreters. A peer without one is skipped with a line saying so.
//
// --only keeps the cases of the groups named (floor, payload, code, curve,
// lifecycle, small, channel, parallel): the parallel speedup alone, say, on all the
// machine's CPUs after runs of several hosts pinned apart.
// Every case is timed as batches of N jobs (N calibrated so that a batch
// takes about --target-ms), one batch per case per round, the cases of a
// round in a shuffled order; a sample is the batch time divided by N.
require __DIR__ . '/cases.php';
require __DIR__ . '/format.php';

const BENCH_MAX_BATCH = 200000;


function say(string $message): void
{
    fwrite(STDERR, "[bench] $message\n");
}

function option(array $options, string $name, $default)
{
    return array_key_exists($name, $options) ? $options[$name] : $default;
}

$options = getopt('', ['floor:', 'extension:', 'out:', 'rounds:', 'target-ms:', 'budget-s:', 'quick', 'only:', 'node:', 'python:', 'thread-floor:']);
$quick = array_key_exists('quick', $options);
$floorBinary = option($options, 'floor', null);
$extension = option($options, 'extension', null);
$out = option($options, 'out', null);
$rounds = (int) option($options, 'rounds', $quick ? 3 : 31);
$targetNs = (int) (1e6 * (float) option($options, 'target-ms', $quick ? 5 : 40));
$budgetNs = (int) (1e9 * (float) option($options, 'budget-s', $quick ? 60 : 480));
$minRounds = min($rounds, $quick ? 2 : 11);
$only = array_key_exists('only', $options) ? explode(',', (string) $options['only']) : null;

if (!extension_loaded('brenvix') || !$floorBinary || !$extension || !$out) {
    say('needs the brenvix extension loaded, --floor, --extension and --out');
    exit(2);
}

// --- helpers -------------------------------------------------------------------

function spawn(array $command, ?array &$pipes)
{
    // a command line rather than an array, which PHP before 7.4 cannot take
    $line = 'exec ' . implode(' ', array_map('escapeshellarg', $command));
    $process = proc_open($line, [0 => ['pipe', 'r'], 1 => ['pipe', 'w'], 2 => STDERR], $pipes);
    if (!is_resource($process)) {
        throw new RuntimeException('cannot start ' . implode(' ', $command));
    }
    return $process;
}

function percentile(array $sorted, float $p): float
{
    $count = count($sorted);
    if ($count === 1) {
        return (float) $sorted[0];
    }
    $position = $p * ($count - 1);
    $low = (int) floor($position);
    $high = min($count - 1, $low + 1);
    return $sorted[$low] + ($sorted[$high] - $sorted[$low]) * ($position - $low);
}

function summary(array $samples): array
{
    sort($samples);
    return [
        'median' => percentile($samples, 0.5),
        'p10' => percentile($samples, 0.1),
        'p90' => percentile($samples, 0.9),
        'q1' => percentile($samples, 0.25),
        'q3' => percentile($samples, 0.75),
        'min' => (float) $samples[0],
        'max' => (float) end($samples),
    ];
}

// --- runners: each returns the nanoseconds that $n jobs took ---------------------

function brenvix_runner(brenvix\Runtime $runtime, Closure $job, ?array $args): Closure
{
    if ($args === null) {
        return function (int $n) use ($runtime, $job): int {
            $start = hrtime(true);
            for ($i = 0; $i < $n; $i++) {
                $value = $runtime->enter($job);
            }
            unset($value);
            return hrtime(true) - $start;
        };
    }
    return function (int $n) use ($runtime, $job, $args): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $value = $runtime->enter($job, $args);
        }
        unset($value);
        return hrtime(true) - $start;
    };
}

function pipe_runner(array $pipes, string $name, array $args): Closure
{
    [$in, $out] = [$pipes[0], $pipes[1]];
    return function (int $n) use ($in, $out, $name, $args): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            bench_send($in, serialize([$name, $args]));
            $value = unserialize(bench_receive($out));
        }
        unset($value);
        return hrtime(true) - $start;
    };
}

// What the pipe worker does, in one process and without the pipe.
function serialize_runner(Closure $job, string $name, array $args): Closure
{
    return function (int $n) use ($job, $name, $args): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            [, $copy] = unserialize(serialize([$name, $args]));
            $value = unserialize(serialize($job(...$copy)));
        }
        unset($value, $copy);
        return hrtime(true) - $start;
    };
}

function call_runner(Closure $job, array $args): Closure
{
    return function (int $n) use ($job, $args): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $value = $job(...$args);
        }
        unset($value);
        return hrtime(true) - $start;
    };
}

// $n jobs handed out with run() on one runtime or a pool, then collected.
function run_runner($runtime, Closure $job): Closure
{
    return function (int $n) use ($runtime, $job): int {
        $start = hrtime(true);
        $futures = [];
        for ($i = 0; $i < $n; $i++) {
            $futures[] = $runtime->run($job);
        }
        foreach ($futures as $future) {
            $value = $future->value();
        }
        unset($futures, $future, $value);
        return hrtime(true) - $start;
    };
}

// $n jobs to the pipe worker, $window frames written before their answers
// are read (few enough that neither pipe fills).
function pipelined_runner(array $pipes, string $name, array $args, int $window): Closure
{
    [$in, $out] = [$pipes[0], $pipes[1]];
    return function (int $n) use ($in, $out, $name, $args, $window): int {
        $start = hrtime(true);
        for ($sent = 0, $received = 0; $received < $n;) {
            for (; $sent < $n && $sent - $received < $window; $sent++) {
                bench_send($in, serialize([$name, $args]));
            }
            for (; $received < $sent; $received++) {
                $value = unserialize(bench_receive($out));
            }
        }
        unset($value);
        return hrtime(true) - $start;
    };
}

// $n round trips through two channels to a job that answers each value:
// the echo job runs for the whole benchmark.
function channel_echo_runner(brenvix\Channel $to, brenvix\Channel $from): Closure
{
    return function (int $n) use ($to, $from): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $to->send($i);
            $value = $from->recv();
        }
        unset($value);
        return hrtime(true) - $start;
    };
}

// The job at the other end of a control channel does the $n operations and
// answers the nanoseconds they took, timed in the job.
function channel_timed_runner(brenvix\Channel $control, brenvix\Channel $answer): Closure
{
    return function (int $n) use ($control, $answer): int {
        $control->send($n);
        return (int) $answer->recv();
    };
}

// $n small values from a job into a buffered channel, received here.
function channel_stream_runner(brenvix\Channel $control, brenvix\Channel $data): Closure
{
    return function (int $n) use ($control, $data): int {
        $start = hrtime(true);
        $control->send($n);
        for ($i = 0; $i < $n; $i++) {
            $value = $data->recv();
        }
        unset($value);
        return hrtime(true) - $start;
    };
}

// $n cancels, in shuffled order, of jobs queued behind one that holds the
// worker until they are all given; the cost of a cancel must not grow
// with the queue.
function cancel_runner(brenvix\Runtime $runtime, Closure $job, int $queued): Closure
{
    return function (int $n) use ($runtime, $job, $queued): int {
        $gate = tempnam(sys_get_temp_dir(), 'brenvix-bench');
        unlink($gate);
        $first = $runtime->run(function (string $gate) {
            while (!file_exists($gate)) {
                usleep(200);
            }
        }, [$gate]);
        $futures = [];
        for ($i = 0; $i < max($n, $queued); $i++) {
            $futures[] = $runtime->run($job);
        }
        $order = range(0, count($futures) - 1);
        shuffle($order);
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $futures[$order[$i]]->cancel();
        }
        $spent = hrtime(true) - $start;
        foreach ($futures as $future) {
            $future->cancel();
        }
        touch($gate);
        $first->value();
        unlink($gate);
        unset($futures, $future);
        return $spent;
    };
}

function floor_runner(array $pipes): Closure
{
    [$in, $out] = [$pipes[0], $pipes[1]];
    return function (int $n) use ($in, $out): int {
        fwrite($in, "$n\n");
        $line = fgets($out);
        if ($line === false) {
            throw new RuntimeException('the floor program stopped');
        }
        return (int) $line;
    };
}

// A peer (bench/peers/) answers "WORKLOAD ARGS... N" with the nanoseconds
// that N jobs took.
function peer_runner(array $pipes, string $workload): Closure
{
    [$in, $out] = [$pipes[0], $pipes[1]];
    return function (int $n) use ($in, $out, $workload): int {
        fwrite($in, "$workload $n\n");
        $line = fgets($out);
        if ($line === false || !is_numeric(trim($line))) {
            throw new RuntimeException("a peer stopped on $workload");
        }
        return (int) $line;
    };
}

// Create a runtime, run one empty job, close it: what a first job costs.
function cold_runner(Closure $job): Closure
{
    return function (int $n) use ($job): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $runtime = new brenvix\Runtime();
            $runtime->enter($job);
            $runtime->close();
            unset($runtime);
        }
        return hrtime(true) - $start;
    };
}

function start_pipe_worker()
{
    $process = spawn([PHP_BINARY, '-n', '-d', 'memory_limit=-1', __DIR__ . '/pipe_worker.php'], $pipes);
    bench_pipe_setup($pipes[0]);
    bench_pipe_setup($pipes[1]);
    if (bench_receive($pipes[1]) !== 'ready') {
        throw new RuntimeException('a pipe worker did not start');
    }
    return [$process, $pipes];
}

function stop_pipe_worker(array $worker): void
{
    [$process, $pipes] = $worker;
    fclose($pipes[0]);
    fclose($pipes[1]);
    proc_close($process);
}

// The same for the pipe worker: start it, one empty job, stop it.
function pipe_cold_runner(): Closure
{
    return function (int $n): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $worker = start_pipe_worker();
            bench_send($worker[1][0], serialize(['empty', []]));
            unserialize(bench_receive($worker[1][1]));
            stop_pipe_worker($worker);
        }
        return hrtime(true) - $start;
    };
}

function create_close_runner(): Closure
{
    return function (int $n): int {
        $start = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $runtime = new brenvix\Runtime();
            $runtime->close();
            unset($runtime);
        }
        return hrtime(true) - $start;
    };
}

// --- resident memory of idle runtimes, in fresh processes ----------------------------

function measure_rss(string $extension, int $processes, int $count): array
{
    $perRuntime = [];
    $perEntered = [];
    for ($p = 0; $p < $processes; $p++) {
        $command = [PHP_BINARY, '-n', '-d', "extension=$extension", __DIR__ . '/rss.php', (string) $count];
        $process = spawn($command, $pipes);
        fclose($pipes[0]);
        $output = stream_get_contents($pipes[1]);
        fclose($pipes[1]);
        if (proc_close($process) !== 0 || !($figures = json_decode($output, true))) {
            throw new RuntimeException("rss.php failed: $output");
        }
        $perRuntime[] = ($figures['open'] - $figures['base']) / $count;
        $perEntered[] = ($figures['entered'] - $figures['base']) / $count;
    }
    return [
        'runtimes' => $count,
        'processes' => $processes,
        'kib_per_runtime' => $perRuntime,
        'kib_per_entered_runtime' => $perEntered,
        'idle' => summary($perRuntime),
        'entered' => summary($perEntered),
    ];
}

// Pss of processes, KiB: the pages they share with others (a fork's) split
// between them.
function pss_kib(array $pids): int
{
    $sum = 0;
    foreach ($pids as $pid) {
        $rollup = (string) @file_get_contents("/proc/$pid/smaps_rollup");
        $sum += preg_match('/^Pss:\s+(\d+) kB/m', $rollup, $match) ? (int) $match[1] : 0;
    }
    return $sum;
}

// What $count idle pipe workers add, each after one empty job (KiB each).
function pipe_worker_kib(int $count): float
{
    $workers = [];
    for ($i = 0; $i < $count; $i++) {
        $workers[] = $worker = start_pipe_worker();
        bench_send($worker[1][0], serialize(['empty', []]));
        unserialize(bench_receive($worker[1][1]));
    }
    $kib = pss_kib(array_map(function (array $worker) {
        return proc_get_status($worker[0])['pid'];
    }, $workers));
    array_map('stop_pipe_worker', $workers);
    return $kib / $count;
}

// What $count idle workers of a peer add (KiB each), in a fresh process.
function peer_kib(array $command, int $count): float
{
    $process = spawn(array_merge($command, ['rss', (string) $count]), $pipes);
    fclose($pipes[0]);
    $output = stream_get_contents($pipes[1]);
    fclose($pipes[1]);
    if (proc_close($process) !== 0 || !($figures = json_decode($output, true))) {
        throw new RuntimeException('a peer\'s memory run failed: ' . $output);
    }
    return (float) $figures['kib_per_worker'];
}

// --- peers -------------------------------------------------------------------------
// The mechanisms a user would pick instead, on the same workloads: each a
// process of bench/peers/ answering peer_runner()'s lines.

function version_of(string $binary, array $probe): string
{
    return trim((string) shell_exec(implode(' ', array_map('escapeshellarg', array_merge([$binary], $probe))) . ' 2>/dev/null'));
}

$peerKinds = [];
$skippedPeers = [];
$node = option($options, 'node', '');
if ($node !== '' && is_executable($node)) {
    $peerKinds['node'] = ['command' => [$node, __DIR__ . '/peers/peer.js'], 'parallel' => true, 'channels' => ['node' => ''],
        'label' => 'Node ' . version_of($node, ['--version']) . ' worker_threads'];
} else {
    $skippedPeers['node'] = 'no node on this machine';
}
$python = option($options, 'python', '');
if ($python !== '' && is_executable($python)) {
    $version = version_of($python, ['-c', 'import sys; print("%d.%d" % sys.version_info[:2])']);
    $script = __DIR__ . '/peers/peer.py';
    if (version_compare($version, '3.13', '>=')) {
        $peerKinds['py-subinterp-thread'] = ['command' => [$python, $script, 'subinterp-thread'], 'parallel' => true,
            'channels' => ['py-subinterp-thread' => 'subinterp'],
            'label' => "Python $version subinterpreter, worker thread"];
        $peerKinds['py-subinterp-exec'] = ['command' => [$python, $script, 'subinterp-exec'], 'parallel' => false,
            'label' => "Python $version subinterpreter, exec() on the caller"];
    } else {
        $skippedPeers['py-subinterp'] = "Python $version has no subinterpreters (3.13 or later)";
    }
    $peerKinds['py-mp'] = ['command' => [$python, $script, 'mp'], 'parallel' => true,
        'channels' => ['py-mp' => 'mp', 'py-threads' => 'threads'],
        'label' => "Python $version multiprocessing"];
} else {
    $skippedPeers['python'] = 'no python on this machine';
}
foreach ($skippedPeers as $peer => $why) {
    say("skipping the $peer peer: $why");
}
$peers = [];
foreach ($peerKinds as $mechanism => $kind) {
    $process = spawn($kind['command'], $pipes);
    if (trim((string) fgets($pipes[1])) !== 'ready') {
        say("the $mechanism peer did not start");
        exit(1);
    }
    $peers[$mechanism] = [$process, $pipes];
}

// --- the cases ---------------------------------------------------------------------

$jobs = bench_jobs();
$runtime = new brenvix\Runtime();
$worker = spawn([PHP_BINARY, '-n', '-d', 'memory_limit=-1', __DIR__ . '/pipe_worker.php'], $workerPipes);
bench_pipe_setup($workerPipes[0]);
bench_pipe_setup($workerPipes[1]);
if (bench_receive($workerPipes[1]) !== 'ready') {
    say('the pipe worker did not start');
    exit(1);
}
$gateFloor = spawn([$floorBinary], $gatePipes);
$unlockedFloor = spawn([$floorBinary, 'unlocked-signal'], $unlockedPipes);
$spinFloor = spawn([$floorBinary, 'spin'], $spinPipes);
// The copy floor of each large string payload, by its length.
$copySizes = ['1 MiB' => 1024 * BENCH_KIB, '10 MiB' => 10240 * BENCH_KIB];
$copyFloors = [];
foreach ($copySizes as $label => $bytes) {
    foreach (['copy', 'copy-fresh'] as $mode) {
        $copyFloors["$label $mode"] = [spawn([$floorBinary, $mode, (string) $bytes], $pipes), $pipes, $label, $mode, $bytes];
    }
}

$cases = [];
function add_case(array &$cases, string $group, string $workload, string $mechanism, Closure $run, array $extra = []): void
{
    $cases[] = ['id' => "$group/$workload/$mechanism", 'group' => $group, 'workload' => $workload,
        'mechanism' => $mechanism, 'run' => $run] + $extra;
}

// One workload run by the module, by the pipe worker and by serialize alone.
function add_payload(array &$cases, string $group, string $workload, array $context, string $job, ?array $args, array $extra = [], ?string $peerWorkload = null): void
{
    [$runtime, $pipes, $jobs, $peers] = $context;
    $list = $args ?? [];
    $extra += ['bytes' => strlen(serialize($list === [] ? null : $list[0]))];
    add_case($cases, $group, $workload, 'brenvix', brenvix_runner($runtime, $jobs[$job], $args), $extra);
    add_case($cases, $group, $workload, 'pipe', pipe_runner($pipes, $job, $list), $extra);
    add_case($cases, $group, $workload, 'serialize', serialize_runner($jobs[$job], $job, $list), $extra);
    if ($peerWorkload !== null) {
        foreach ($peers as $mechanism => [, $peerPipes]) {
            add_case($cases, $group, $workload, $mechanism, peer_runner($peerPipes, $peerWorkload), $extra);
        }
    }
}

$context = [$runtime, $workerPipes, $jobs, $peers];
add_case($cases, 'floor', 'token round trip', 'gate', floor_runner($gatePipes));
add_case($cases, 'floor', 'token round trip', 'unlocked-signal', floor_runner($unlockedPipes));
add_case($cases, 'floor', 'token round trip', 'spin', floor_runner($spinPipes));
foreach ($copyFloors as [, $pipes, $label, $mode, $bytes]) {
    add_case($cases, 'floor', "copy of $label", $mode, floor_runner($pipes), ['bytes' => $bytes]);
}

$hashKeys = $quick ? 10000 : 100000;
add_payload($cases, 'payload', 'empty closure', $context, 'empty', null, [], 'empty');
add_payload($cases, 'payload', 'int', $context, 'identity', [42], [], 'int');
add_payload($cases, 'payload', 'string 1 KiB', $context, 'identity', [bench_string(BENCH_KIB)], [], 'string ' . BENCH_KIB);
add_payload($cases, 'payload', 'list of 1,000 ints', $context, 'identity', [bench_list(1000)], [], 'list 1000');
add_payload($cases, 'payload', 'hash of 100,000 string keys', $context, 'identity', [bench_hash($hashKeys)], [], "hash $hashKeys");
add_payload($cases, 'payload', 'nested 10 levels', $context, 'identity', [bench_nested(10)], [], 'nested 10');
foreach ($copySizes as $label => $bytes) {
    add_payload($cases, 'payload', "string $label", $context, 'identity', [bench_string($bytes)],
        ['copy_floor' => "floor/copy of $label/copy", 'fresh_floor' => "floor/copy of $label/copy-fresh"], "string $bytes");
}

foreach ([10, 100, 1000] as $statements) {
    $name = "code$statements";
    $workload = "closure of $statements statements";
    add_case($cases, 'code', $workload, 'brenvix', brenvix_runner($runtime, $jobs[$name], [42]), ['statements' => $statements]);
    add_case($cases, 'code', $workload, 'pipe', pipe_runner($workerPipes, $name, [42]), ['statements' => $statements]);
    add_case($cases, 'code', $workload, 'call', call_runner($jobs[$name], [42]), ['statements' => $statements]);
}

$sizes = $quick ? [1 => '1K', 10 => '10K', 100 => '100K'] : [1 => '1K', 10 => '10K', 100 => '100K', 1024 => '1M', 10240 => '10M'];
foreach (['string', 'list', 'hash'] as $family) {
    foreach ($sizes as $kib => $label) {
        add_payload($cases, 'curve', "$family $label", $context, 'identity', [bench_sized($family, $kib * BENCH_KIB)],
            ['family' => $family, 'target_bytes' => $kib * BENCH_KIB]);
    }
}

add_case($cases, 'lifecycle', 'create and close a runtime', 'brenvix', create_close_runner());
$threadFloorBinary = option($options, 'thread-floor', '');
$threadFloor = null;
if ($threadFloorBinary !== '') {
    $threadFloor = spawn([$threadFloorBinary], $threadFloorPipes);
    add_case($cases, 'lifecycle', 'create and close a runtime', 'thread-floor', floor_runner($threadFloorPipes));
} else {
    say('no thread floor for this host (it has no embed SAPI)');
}
$cold = 'cold start: create, one empty job, close';
add_case($cases, 'lifecycle', $cold, 'brenvix', cold_runner($jobs['empty']));
add_case($cases, 'lifecycle', $cold, 'pipe', pipe_cold_runner());
foreach ($peers as $mechanism => [, $peerPipes]) {
    add_case($cases, 'lifecycle', $cold, $mechanism, peer_runner($peerPipes, 'cold'));
}

// Jobs at once need run(), which not every build has.
$hasRun = method_exists('brenvix\\Runtime', 'run');
if (!$hasRun) {
    say('skipping the parallel speedup and the small jobs through run(): this build has no brenvix\\Runtime::run()');
}
$smallJobs = $quick ? 1000 : 10000;
if ($hasRun) {
    $workload = sprintf('%s empty jobs', number_format($smallJobs));
    $fixed = ['fixed_batch' => $smallJobs];
    add_case($cases, 'small', $workload, 'run', run_runner($runtime, $jobs['empty']), $fixed);
    add_case($cases, 'small', $workload, 'brenvix', brenvix_runner($runtime, $jobs['empty'], null), $fixed);
    add_case($cases, 'small', $workload, 'pipelined', pipelined_runner($workerPipes, 'empty', [], 256), $fixed);
    /* the per-job overhead of a pool beside an empty enter(), in the same run */
    $tinyJobs = $quick ? 1000 : 100000;
    $tinyPool = new brenvix\Pool(4);
    $workload = sprintf('%s empty jobs through a pool of 4', number_format($tinyJobs));
    add_case($cases, 'small', $workload, 'pool', run_runner($tinyPool, $jobs['empty']), ['fixed_batch' => $tinyJobs]);
    add_case($cases, 'small', $workload, 'brenvix', brenvix_runner($runtime, $jobs['empty'], null), ['fixed_batch' => $tinyJobs]);
    $queued = $quick ? 10000 : 100000;
    $cancels = $quick ? 1000 : 10000;
    $workload = sprintf('%s cancels of %s queued jobs', number_format($cancels), number_format($queued));
    add_case($cases, 'small', $workload, 'cancel', cancel_runner($runtime, $jobs['empty'], $queued), ['fixed_batch' => $cancels]);
}

// Channels: round trips caller <-> job and job <-> job against an empty
// enter(), and small messages from one producer to one consumer. Each job
// serves until its channel is closed, after the rounds.
$channels = [];
if (class_exists('brenvix\\Channel') && $hasRun) {
    $serve = function ($in, $out) {
        try {
            for (;;) {
                $out->send($in->recv());
            }
        } catch (brenvix\Exception $e) {
        }
    };
    $ping = function ($control, $answer, $to, $from) {
        try {
            for (;;) {
                $n = $control->recv();
                $start = hrtime(true);
                for ($i = 0; $i < $n; $i++) {
                    $to->send($i);
                    $from->recv();
                }
                $answer->send(hrtime(true) - $start);
            }
        } catch (brenvix\Exception $e) {
        }
    };
    $produce = function ($control, $data) {
        try {
            for (;;) {
                $n = $control->recv();
                for ($i = 0; $i < $n; $i++) {
                    $data->send($i);
                }
            }
        } catch (brenvix\Exception $e) {
        }
    };
    $channelRuntimes = [new brenvix\Runtime(), new brenvix\Runtime(), new brenvix\Runtime(), new brenvix\Runtime()];
    $ch = [];
    foreach (['to', 'from', 'control', 'answer', 'ping', 'pong', 'produce', 'data'] as $name) {
        $ch[$name] = new brenvix\Channel($name === 'data' ? 1024 : 1);
    }
    $channels = $ch;
    $channelRuntimes[0]->run($serve, [$ch['to'], $ch['from']]);
    $channelRuntimes[1]->run($serve, [$ch['ping'], $ch['pong']]);
    $channelRuntimes[2]->run($ping, [$ch['control'], $ch['answer'], $ch['ping'], $ch['pong']]);
    $channelRuntimes[3]->run($produce, [$ch['produce'], $ch['data']]);
    add_case($cases, 'channel', 'round trip', 'enter', brenvix_runner($runtime, $jobs['empty'], null));
    add_case($cases, 'channel', 'round trip', 'caller-job', channel_echo_runner($ch['to'], $ch['from']));
    add_case($cases, 'channel', 'round trip', 'job-job', channel_timed_runner($ch['control'], $ch['answer']));
    add_case($cases, 'channel', 'small messages, one producer to one consumer', 'buffered', channel_stream_runner($ch['produce'], $ch['data']));
    // the peers' channels on the same three workloads (bench/peers/: Node's
    // MessagePort, Python's queues between subinterpreters, processes and,
    // as a floor, threads)
    foreach ($peers as $kind => [, $peerPipes]) {
        foreach ($peerKinds[$kind]['channels'] ?? [] as $mechanism => $backend) {
            $on = $backend === '' ? '' : " $backend";
            add_case($cases, 'channel', 'round trip, caller and job', $mechanism, peer_runner($peerPipes, "channel-echo$on"));
            add_case($cases, 'channel', 'round trip, two jobs', $mechanism, peer_runner($peerPipes, "channel-ping$on"));
            add_case($cases, 'channel', 'small messages, one producer to one consumer', $mechanism, peer_runner($peerPipes, "channel-stream$on"));
        }
    }
}

if ($only !== null) {
    $cases = array_values(array_filter($cases, function (array $case) use ($only) {
        return in_array($case['group'], $only, true);
    }));
}

// --- calibration: one line per case --------------------------------------------------

$started = hrtime(true);
$total = count($cases);
foreach ($cases as $index => &$case) {
    $run = $case['run'];
    if (isset($case['fixed_batch'])) {
        $case['batch'] = $case['fixed_batch'];
        $ns = max(1, $run($case['batch']));
        say(sprintf('%2d/%d %-11s %-32s %-9s ~%s per job, %d per batch (fixed)',
            $index + 1, $total, $case['group'], $case['workload'], $case['mechanism'], format_ns($ns / $case['batch']), $case['batch']));
        continue;
    }
    $run(1);
    $n = 1;
    for (;;) {
        $ns = max(1, $run($n));
        if ($ns >= $targetNs / 4 || $n >= BENCH_MAX_BATCH) {
            break;
        }
        $n = min(BENCH_MAX_BATCH, $n * 4);
    }
    $batch = (int) max(1, min(BENCH_MAX_BATCH, round($n * $targetNs / $ns)));
    // once more at that size: short batches of the first calls run slow
    if ($batch > $n) {
        $n = $batch;
        $ns = max(1, $run($n));
        $batch = (int) max(1, min(BENCH_MAX_BATCH, round($n * $targetNs / $ns)));
    }
    $case['batch'] = $batch;
    say(sprintf('%2d/%d %-11s %-32s %-9s ~%s per job, %d per batch',
        $index + 1, $total, $case['group'], $case['workload'], $case['mechanism'], format_ns($ns / $n), $case['batch']));
}
unset($case);

$rss = null;
if (!$quick) {
    say('resident memory: 100 idle runtimes, in 7 fresh processes');
    $rss = measure_rss($extension, 7, 100);
} else {
    $rss = measure_rss($extension, 2, 20);
}
say(sprintf('resident memory: %.0f KiB per idle runtime (median)', $rss['idle']['median']));
// the peers' idle workers, each after one empty job, as brenvix's 'entered'
$peerRss = ['pipe' => []];
$peerCount = $quick ? 4 : 20;
for ($p = 0; $p < ($quick ? 1 : 3); $p++) {
    $peerRss['pipe'][] = pipe_worker_kib($peerCount);
    foreach ($peerKinds as $mechanism => $kind) {
        $peerRss[$mechanism][] = peer_kib($kind['command'], $peerCount);
    }
}
$rss['peers'] = ['workers' => $peerCount];
if ($threadFloorBinary !== '') {
    $floorKib = [];
    for ($p = 0; $p < ($quick ? 1 : 3); $p++) {
        $process = spawn([$threadFloorBinary, 'rss', '100'], $pipes);
        fclose($pipes[0]);
        $figures = json_decode((string) stream_get_contents($pipes[1]), true);
        fclose($pipes[1]);
        proc_close($process);
        $floorKib[] = (float) ($figures['kib_per_thread'] ?? 0);
    }
    $rss['thread_floor'] = summary($floorKib);
    say(sprintf('resident memory: %.0f KiB per idle thread of the engine alone (median)', $rss['thread_floor']['median']));
}
foreach ($peerRss as $mechanism => $figures) {
    $rss['peers'][$mechanism] = summary($figures);
    say(sprintf('resident memory: %.0f KiB per idle %s worker (median)', $rss['peers'][$mechanism]['median'], $mechanism));
}

// --- rounds ----------------------------------------------------------------------------

$done = 0;
for ($round = 1; $round <= ($total > 0 ? $rounds : 0); $round++) {
    $roundStart = hrtime(true);
    $order = range(0, $total - 1);
    mt_srand($round);
    shuffle($order);
    foreach ($order as $index) {
        $case = &$cases[$index];
        $case['samples'][] = $case['run']($case['batch']) / $case['batch'];
        unset($case);
    }
    $done = $round;
    $now = hrtime(true);
    say(sprintf('round %d/%d in %.1fs (%.0fs so far)', $round, $rounds, ($now - $roundStart) / 1e9, ($now - $started) / 1e9));
    $perRound = ($now - $started) / $round;
    if ($round >= $minRounds && $round < $rounds && $now - $started + $perRound > $budgetNs) {
        say("stopping after $round rounds: the time budget is spent");
        break;
    }
}

foreach ($channels as $channel) {
    $channel->close();
}

// --- parallel speedup: N CPU-bound jobs at once ------------------------------------------
// N runtimes each run() one job of about 200 ms, then value() on each,
// against N persistent pipe workers each given the same job. A sample is
// the wall time of the N jobs.

// Rounds of the busy job that take about $targetNs in a direct call.
function busy_rounds(Closure $busy, int $targetNs): int
{
    $n = 10000;
    for (;;) {
        $start = hrtime(true);
        $busy($n);
        $ns = max(1, hrtime(true) - $start);
        if ($ns >= $targetNs / 8) {
            return (int) max(1, round($n * $targetNs / $ns));
        }
        $n *= 4;
    }
}

$parallel = [];
$parallelInfo = null;
if ($hasRun && ($only === null || in_array('parallel', $only, true))) {
    $cores = max(1, (int) trim((string) shell_exec('nproc')));
    $largest = max(1, $cores - 1);
    $counts = array_values(array_unique(array_filter([1, 2, 4, 8, $largest], function ($n) use ($largest) {
        return $n <= $largest;
    })));
    sort($counts);
    $jobNs = (int) ($quick ? 20e6 : 200e6);
    $busyRounds = busy_rounds($jobs['busy'], $jobNs);
    $pool = [];
    $pipePool = [];
    for ($i = 0; $i < $largest; $i++) {
        $pool[$i] = new brenvix\Runtime();
        $pool[$i]->enter($jobs['busy'], [10]);
        $process = spawn([PHP_BINARY, '-n', '-d', 'memory_limit=-1', __DIR__ . '/pipe_worker.php'], $pipes);
        bench_pipe_setup($pipes[0]);
        bench_pipe_setup($pipes[1]);
        if (bench_receive($pipes[1]) !== 'ready') {
            say('a pipe worker of the pool did not start');
            exit(1);
        }
        $pipePool[$i] = [$process, $pipes];
    }
    /* as many members as runtimes: the same jobs through one queue */
    $jobPools = [];
    foreach ($counts as $n) {
        $jobPools[$n] = new brenvix\Pool($n);
    }
    $bursts = [];
    foreach ($counts as $n) {
        $workload = "$n job" . ($n > 1 ? 's' : '') . ' of ~' . round($jobNs / 1e6) . ' ms at once (wall time)';
        $bursts[] = ['id' => "parallel/$workload/brenvix", 'group' => 'parallel', 'workload' => $workload,
            'mechanism' => 'brenvix', 'jobs' => $n, 'samples' => [],
            'run' => function () use ($pool, $n, $jobs, $busyRounds): int {
                $start = hrtime(true);
                $futures = [];
                for ($i = 0; $i < $n; $i++) {
                    $futures[] = $pool[$i]->run($jobs['busy'], [$busyRounds]);
                }
                foreach ($futures as $future) {
                    $future->value();
                }
                return hrtime(true) - $start;
            }];
        $bursts[] = ['id' => "parallel/$workload/pool", 'group' => 'parallel', 'workload' => $workload,
            'mechanism' => 'pool', 'jobs' => $n, 'samples' => [],
            'run' => function () use ($jobPools, $n, $jobs, $busyRounds): int {
                $start = hrtime(true);
                $futures = [];
                for ($i = 0; $i < $n; $i++) {
                    $futures[] = $jobPools[$n]->run($jobs['busy'], [$busyRounds]);
                }
                foreach ($futures as $future) {
                    $future->value();
                }
                return hrtime(true) - $start;
            }];
        $bursts[] = ['id' => "parallel/$workload/pipe", 'group' => 'parallel', 'workload' => $workload,
            'mechanism' => 'pipe', 'jobs' => $n, 'samples' => [],
            'run' => function () use ($pipePool, $n, $busyRounds): int {
                $start = hrtime(true);
                for ($i = 0; $i < $n; $i++) {
                    bench_send($pipePool[$i][1][0], serialize(['busy', [$busyRounds]]));
                }
                for ($i = 0; $i < $n; $i++) {
                    unserialize(bench_receive($pipePool[$i][1][1]));
                }
                return hrtime(true) - $start;
            }];
        // each peer runs a job it calibrated to the same length alone
        foreach ($peers as $mechanism => [, $peerPipes]) {
            if ($peerKinds[$mechanism]['parallel']) {
                $burst = peer_runner($peerPipes, sprintf('parallel %d %d', $n, $jobNs / 1e6));
                $bursts[] = ['id' => "parallel/$workload/$mechanism", 'group' => 'parallel', 'workload' => $workload,
                    'mechanism' => $mechanism, 'jobs' => $n, 'samples' => [],
                    'run' => function () use ($burst): int {
                        return $burst(1);
                    }];
            }
        }
    }
    $parallelRounds = $quick ? 2 : 11;
    say(sprintf('parallel speedup: %s jobs at once of %d rounds (~%.0f ms), %d rounds',
        implode(', ', $counts), $busyRounds, $jobNs / 1e6, $parallelRounds));
    foreach ($bursts as &$burst) {
        $burst['run']();
    }
    unset($burst);
    for ($round = 1; $round <= $parallelRounds; $round++) {
        $order = range(0, count($bursts) - 1);
        mt_srand(1000 + $round);
        shuffle($order);
        foreach ($order as $index) {
            $bursts[$index]['samples'][] = $bursts[$index]['run']();
        }
        say(sprintf('parallel round %d/%d', $round, $parallelRounds));
    }
    foreach ($bursts as $burst) {
        unset($burst['run']);
        $parallel[] = $burst;
    }
    foreach ($pool as $member) {
        $member->close();
    }
    foreach ($jobPools as $jobPool) {
        $jobPool->close();
    }
    foreach ($pipePool as [$process, $pipes]) {
        fclose($pipes[0]);
        fclose($pipes[1]);
        proc_close($process);
    }
    $parallelInfo = ['cores' => $cores, 'counts' => $counts, 'busy_rounds' => $busyRounds,
        'job_target_ms' => $jobNs / 1e6, 'rounds' => $parallelRounds];
}

// --- shut down and write --------------------------------------------------------------

fclose($workerPipes[0]);
fclose($workerPipes[1]);
proc_close($worker);
if ($threadFloor !== null) {
    fwrite($threadFloorPipes[0], "0\n");
    fclose($threadFloorPipes[0]);
    fclose($threadFloorPipes[1]);
    proc_close($threadFloor);
}
foreach ($peers as [$process, $pipes]) {
    fwrite($pipes[0], "0\n");
    fclose($pipes[0]);
    fclose($pipes[1]);
    proc_close($process);
}
foreach (array_merge([[$gateFloor, $gatePipes], [$unlockedFloor, $unlockedPipes], [$spinFloor, $spinPipes]], array_values($copyFloors)) as [$process, $pipes]) {
    fwrite($pipes[0], "0\n");
    fclose($pipes[0]);
    fclose($pipes[1]);
    proc_close($process);
}
$runtime->close();

$records = [];
foreach (array_merge($cases, $parallel) as $case) {
    unset($case['run']);
    $case += summary($case['samples']);
    $records[] = $case;
}
$cpu = '';
foreach (file('/proc/cpuinfo') ?: [] as $line) {
    if (strpos($line, 'model name') === 0) {
        $cpu = trim(explode(':', $line, 2)[1]);
        break;
    }
}
$root = escapeshellarg(dirname(__DIR__));
$source = trim((string) shell_exec("git -C $root log -1 --format=%h -- src config.m4 2>/dev/null"));
if ($source !== '' && trim((string) shell_exec("git -C $root status --porcelain -- src config.m4 2>/dev/null")) !== '') {
    $source .= ' with uncommitted changes';
}
$result = [
    'date' => gmdate('Y-m-d\TH:i:s\Z'),
    'source' => $source,
    'machine' => [
        'nproc' => (int) trim((string) shell_exec('nproc')),
        'cpu' => $cpu,
        'kernel' => php_uname('r'),
        'virtual_machine' => strpos((string) @file_get_contents('/proc/cpuinfo'), ' hypervisor') !== false,
        'php' => PHP_VERSION . (PHP_ZTS ? ' ZTS' : '') . (PHP_DEBUG ? ' debug' : ' release'),
    ],
    'settings' => ['rounds' => $done, 'target_ms' => $targetNs / 1e6, 'quick' => $quick, 'only' => $only,
        'seconds' => round((hrtime(true) - $started) / 1e9, 1)],
    'unit' => 'ns per job',
    'cases' => $records,
    'rss_kib' => $rss,
    'peers' => array_map(function (array $kind) {
        return $kind['label'];
    }, $peerKinds) + ['pipe' => 'proc_open pipe worker (PHP ' . PHP_VERSION . ')'],
    'channel_peers' => isset($peerKinds['py-mp']) ? ['py-threads' => 'Python ' . ($version ?? '') . ' threading'] : [],
    'peers_skipped' => $skippedPeers,
    'run_available' => $hasRun,
    'parallel' => $parallelInfo,
];
file_put_contents($out, json_encode($result, JSON_PRETTY_PRINT | JSON_UNESCAPED_SLASHES) . "\n");
say("raw figures in $out");
