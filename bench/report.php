<?php
// Turns the raw figures of bench.php into the table (stdout), the goal
// verdicts, the JSON of record and the data of the plot:
//
//   php report.php RAW.json OUT.json CURVE.dat
//
// Ratios are ratios of medians. The floor of a brenvix row is the gate
// floor (two threads handing a token through src/gate), or for a large
// string the copy floor (the same two threads each copying a buffer of its
// size into a fresh one); the floor of a pipe row is serialize, the same
// serialize()/unserialize() work done in one process without the pipe.
require __DIR__ . '/format.php';

[, $rawPath, $outPath, $curvePath] = $argv + [null, null, null, null];
if (!$rawPath || !$outPath || !$curvePath) {
    fwrite(STDERR, "usage: report.php RAW.json OUT.json CURVE.dat\n");
    exit(2);
}
$raw = json_decode(file_get_contents($rawPath), true);
if (!$raw) {
    fwrite(STDERR, "report.php: cannot read $rawPath\n");
    exit(1);
}

$cases = [];
foreach ($raw['cases'] as $case) {
    $cases[$case['id']] = $case;
}

function find(array $cases, string $id): ?array
{
    return $cases[$id] ?? null;
}

function median_of(array $cases, string $id): ?float
{
    return isset($cases[$id]) ? $cases[$id]['median'] : null;
}

function ratio(?float $a, ?float $b): ?float
{
    return $a !== null && $b !== null && $b > 0 ? $a / $b : null;
}

function format_bytes(?int $bytes): string
{
    if ($bytes === null) {
        return '';
    }
    if ($bytes < 1024) {
        return "$bytes B";
    }
    if ($bytes < 1000 * 1024) {
        return sprintf('%.3g KiB', $bytes / 1024);
    }
    return sprintf('%.3g MiB', $bytes / 1048576);
}

// Per-round ratio of two cases measured in the same rounds: its spread.
function paired(array $cases, string $a, string $b): ?array
{
    if (!isset($cases[$a], $cases[$b])) {
        return null;
    }
    $ratios = [];
    foreach ($cases[$a]['samples'] as $i => $value) {
        if (isset($cases[$b]['samples'][$i]) && $cases[$b]['samples'][$i] > 0) {
            $ratios[] = $value / $cases[$b]['samples'][$i];
        }
    }
    return spread($ratios);
}

function spread(array $ratios): ?array
{
    if (!$ratios) {
        return null;
    }
    sort($ratios);
    $at = function (float $p) use ($ratios) {
        $position = $p * (count($ratios) - 1);
        $low = (int) floor($position);
        $high = min(count($ratios) - 1, $low + 1);
        return $ratios[$low] + ($ratios[$high] - $ratios[$low]) * ($position - $low);
    };
    return ['median' => $at(0.5), 'p10' => $at(0.1), 'p90' => $at(0.9)];
}

$gate = 'floor/token round trip/gate';
$pipeEmpty = 'payload/empty closure/pipe';

// The floor and the pipe row each figure is compared with.
function references(array $case, string $gate, string $pipeEmpty): array
{
    $base = "{$case['group']}/{$case['workload']}/";
    if ($case['group'] === 'small') {
        return [null, $base . 'pipelined'];
    }
    if ($case['group'] === 'parallel') {
        return [null, $base . 'pipe'];
    }
    switch ($case['mechanism']) {
        case 'brenvix':
            if ($case['group'] === 'lifecycle') {
                return [null, null];
            }
            return [$case['copy_floor'] ?? $gate, $base . 'pipe'];
        case 'pipe':
            return [$case['group'] === 'code' ? null : $base . 'serialize', $base . 'pipe'];
        case 'serialize':
        case 'call':
            return [null, $base . 'pipe'];
        case 'gate':
        case 'unlocked-signal':
        case 'spin':
            return [$gate, $pipeEmpty];
        case 'copy':
            return [null, null];
    }
    return [null, null];
}

$labels = [
    'brenvix' => 'brenvix enter()',
    'pipe' => 'pipe worker',
    'serialize' => 'serialize floor',
    'call' => 'direct call',
    'gate' => 'gate floor',
    'unlocked-signal' => 'gate, signal after unlock',
    'spin' => 'spin hand-off',
    'copy' => 'copy floor',
    'run' => 'brenvix run()',
    'pipelined' => 'pipe worker, pipelined',
];

$rows = [];
$table = [];
$table[] = '| group | workload | payload | mechanism | median | p10–p90 | × floor | × pipe |';
$table[] = '|---|---|---:|---|---:|---:|---:|---:|';
foreach ($raw['cases'] as $case) {
    [$floorId, $pipeId] = references($case, $gate, $pipeEmpty);
    $floor = $floorId ? ratio($case['median'], median_of($cases, $floorId)) : null;
    $pipe = $pipeId ? ratio($case['median'], median_of($cases, $pipeId)) : null;
    $floorText = $case['mechanism'] === 'serialize' ? '(floor)' : format_ratio($floor);
    if ($case['mechanism'] === 'gate' || $case['mechanism'] === 'copy') {
        $floorText = '(floor)';
    }
    $rows[$case['id']] = [
        'median_ns' => $case['median'],
        'p10_ns' => $case['p10'],
        'p90_ns' => $case['p90'],
        'floor' => $floorId,
        'to_floor' => $floor,
        'pipe' => $pipeId,
        'to_pipe' => $pipe,
    ];
    $table[] = sprintf('| %s | %s | %s | %s | %s | %s–%s | %s | %s |',
        $case['group'], $case['workload'], format_bytes($case['bytes'] ?? null),
        $case['group'] === 'lifecycle' ? 'brenvix'
            : ($case['group'] === 'parallel' ? ($case['mechanism'] === 'brenvix' ? 'brenvix run()' : ($case['mechanism'] === 'pool' ? 'brenvix Pool' : 'pipe workers'))
            : ($labels[$case['mechanism']] ?? $case['mechanism'])),
        format_ns($case['median']), format_ns($case['p10']), format_ns($case['p90']), $floorText, format_ratio($pipe));
}
$rss = $raw['rss_kib'];
$table[] = sprintf('| lifecycle | resident memory per idle runtime (%d open) | | brenvix | %.0f KiB | %.0f–%.0f KiB | — | — |',
    $rss['runtimes'], $rss['idle']['median'], $rss['idle']['p10'], $rss['idle']['p90']);
$table[] = sprintf('| lifecycle | … after one empty job on each | | brenvix | %.0f KiB | %.0f–%.0f KiB | — | — |',
    $rss['entered']['median'], $rss['entered']['p10'], $rss['entered']['p90']);

// --- goals -------------------------------------------------------------------------

$goals = [];
$emptyId = 'payload/empty closure/brenvix';
$hashId = 'payload/hash of 100,000 string keys/brenvix';
$hashPipeId = 'payload/hash of 100,000 string keys/pipe';

$r = ratio(median_of($cases, $emptyId), median_of($cases, $gate));
$goals['empty_vs_gate_floor'] = ['goal' => '<= 3', 'ratio' => $r, 'paired' => paired($cases, $emptyId, $gate),
    'met' => $r !== null && $r <= 3];
$r = ratio(median_of($cases, $pipeEmpty), median_of($cases, $emptyId));
$goals['pipe_vs_empty'] = ['goal' => '>= 10', 'ratio' => $r, 'paired' => paired($cases, $pipeEmpty, $emptyId),
    'met' => $r !== null && $r >= 10];
$r = ratio(median_of($cases, $hashPipeId), median_of($cases, $hashId));
$goals['pipe_vs_hash_100k'] = ['goal' => '>= 4', 'ratio' => $r, 'paired' => paired($cases, $hashPipeId, $hashId),
    'met' => $r !== null && $r >= 4];

// brenvix against the serialize floor, for every payload of 1 KiB or more.
$toSerialize = [];
foreach ($raw['cases'] as $case) {
    if ($case['mechanism'] !== 'brenvix' || ($case['bytes'] ?? 0) < 1024) {
        continue;
    }
    $serializeId = "{$case['group']}/{$case['workload']}/serialize";
    $r = ratio($case['median'], median_of($cases, $serializeId));
    if ($r !== null) {
        $toSerialize[$case['id']] = ['ratio' => $r, 'paired' => paired($cases, $case['id'], $serializeId),
            'bytes' => $case['bytes'], 'met' => $r <= 0.5];
    }
}
$worst = null;
foreach ($toSerialize as $id => $info) {
    if ($worst === null || $info['ratio'] > $toSerialize[$worst]['ratio']) {
        $worst = $id;
    }
}
$goals['serialize_floor_from_1kib'] = ['goal' => '<= 0.5 for every payload of 1 KiB or more', 'worst' => $worst,
    'ratio' => $worst ? $toSerialize[$worst]['ratio'] : null, 'paired' => $worst ? $toSerialize[$worst]['paired'] : null,
    'met' => $worst !== null && $toSerialize[$worst]['met'], 'payloads' => $toSerialize];

// Added cost per statement, brenvix against a direct call:
// (enter(closure of N) - enter(empty closure)) / call(closure of N), per round.
$perStatement = [];
foreach ([10, 100, 1000] as $statements) {
    $enterId = "code/closure of $statements statements/brenvix";
    $callId = "code/closure of $statements statements/call";
    if (!isset($cases[$enterId], $cases[$callId], $cases[$emptyId])) {
        continue;
    }
    $rounds = [];
    foreach ($cases[$enterId]['samples'] as $i => $enter) {
        $call = $cases[$callId]['samples'][$i] ?? 0;
        if ($call > 0 && isset($cases[$emptyId]['samples'][$i])) {
            $rounds[] = ($enter - $cases[$emptyId]['samples'][$i]) / $call;
        }
    }
    $r = ratio(median_of($cases, $enterId) - median_of($cases, $emptyId), median_of($cases, $callId));
    $perStatement[$statements] = ['ratio' => $r, 'paired' => spread($rounds),
        'enter_ns_per_statement' => (median_of($cases, $enterId) - median_of($cases, $emptyId)) / $statements,
        'call_ns_per_statement' => median_of($cases, $callId) / $statements];
}
$judged = $perStatement[1000] ?? null;
$goals['statement_vs_direct_call'] = ['goal' => '<= 1.3 (closure of 1,000 statements)',
    'ratio' => $judged['ratio'] ?? null, 'paired' => $judged['paired'] ?? null,
    'met' => $judged !== null && $judged['ratio'] <= 1.3, 'closures' => $perStatement];

// Large strings against the copy floor of their size.
foreach ($raw['cases'] as $case) {
    if ($case['mechanism'] === 'brenvix' && isset($case['copy_floor'])) {
        $r = ratio($case['median'], median_of($cases, $case['copy_floor']));
        $goals["copy_floor/{$case['workload']}"] = ['goal' => '<= 2', 'workload' => $case['workload'], 'ratio' => $r,
            'paired' => paired($cases, $case['id'], $case['copy_floor']), 'met' => $r !== null && $r <= 2];
    }
}

// Linearity: the cost a payload adds over the int round trip, per KiB of
// its serialized form, should not change with its size.
$linear = [];
$linearMet = true;
foreach (['brenvix', 'pipe', 'serialize'] as $mechanism) {
    $base = median_of($cases, "payload/int/$mechanism");
    foreach (['string', 'list', 'hash'] as $family) {
        $points = [];
        foreach ($raw['cases'] as $case) {
            if ($case['group'] !== 'curve' || $case['mechanism'] !== $mechanism || ($case['family'] ?? '') !== $family) {
                continue;
            }
            $points[] = [
                'bytes' => $case['bytes'],
                'median_ns' => $case['median'],
                'added_ns_per_kib' => ($case['median'] - $base) / ($case['bytes'] / 1024),
            ];
        }
        for ($i = 1; $i < count($points); $i++) {
            $points[$i]['slope'] = log($points[$i]['median_ns'] / $points[$i - 1]['median_ns'])
                / log($points[$i]['bytes'] / $points[$i - 1]['bytes']);
        }
        // judged from 100 KiB up, where the added cost dwarfs the round trip
        $large = array_values(array_filter($points, function ($p) {
            return $p['bytes'] >= 90 * 1024;
        }));
        $perKib = array_column($large, 'added_ns_per_kib');
        $spread = count($perKib) > 1 && min($perKib) > 0 ? max($perKib) / min($perKib) : null;
        $met = $spread !== null && $spread <= 1.5;
        if ($mechanism === 'brenvix') {
            $linearMet = $linearMet && $met;
        }
        $linear[$mechanism][$family] = ['points' => $points, 'per_kib_max_over_min' => $spread, 'met' => $met];
    }
}
$goals['linear_in_payload'] = ['goal' => 'added cost per KiB from 100 KiB to 10 MiB within 1.5x', 'met' => $linearMet,
    'families' => $linear['brenvix']];

// Parallel speedup: N times one job alone over N jobs at once, per round
// against that round's single job.
$speedup = [];
$speedupMet = null;
if (!empty($raw['parallel'])) {
    $largest = max($raw['parallel']['counts']);
    foreach (['brenvix', 'pool', 'pipe'] as $mechanism) {
        $one = null;
        foreach ($raw['cases'] as $case) {
            if ($case['group'] === 'parallel' && $case['mechanism'] === $mechanism && $case['jobs'] === 1) {
                $one = $case;
            }
        }
        foreach ($raw['cases'] as $case) {
            if ($case['group'] !== 'parallel' || $case['mechanism'] !== $mechanism || $one === null) {
                continue;
            }
            $n = $case['jobs'];
            $rounds = [];
            foreach ($case['samples'] as $i => $ns) {
                if ($ns > 0 && isset($one['samples'][$i])) {
                    $rounds[] = $n * $one['samples'][$i] / $ns;
                }
            }
            $factor = $n === $largest && $n > 8 ? 0.8 : 0.9;
            $s = $n * $one['median'] / $case['median'];
            $speedup[$mechanism][$n] = ['speedup' => $s, 'paired' => spread($rounds), 'goal' => $factor * $n,
                'met' => $s >= $factor * $n, 'wall_ns' => $case['median']];
            if ($mechanism === 'brenvix' && $n > 1) {
                $speedupMet = ($speedupMet ?? true) && $s >= $factor * $n;
            }
        }
    }
    $goals['parallel_speedup'] = ['goal' => '>= 0.9 N up to 8, >= 0.8 N at the largest N', 'met' => $speedupMet,
        'counts' => $speedup];
}
$smallRun = null;
foreach ($raw['cases'] as $case) {
    if ($case['group'] === 'small' && $case['mechanism'] === 'run') {
        $smallRun = $case;
    }
}
if ($smallRun !== null) {
    $base = "small/{$smallRun['workload']}/";
    $r = ratio($smallRun['median'], median_of($cases, $base . 'brenvix'));
    $goals['small_run_vs_enter'] = ['goal' => '<= 1', 'ratio' => $r, 'paired' => paired($cases, $smallRun['id'], $base . 'brenvix'),
        'met' => $r !== null && $r <= 1, 'to_pipelined' => ratio($smallRun['median'], median_of($cases, $base . 'pipelined'))];
}

$code = [];
foreach (['brenvix', 'pipe', 'call'] as $mechanism) {
    $small = median_of($cases, "code/closure of 10 statements/$mechanism");
    $large = median_of($cases, "code/closure of 1000 statements/$mechanism");
    if ($small !== null && $large !== null) {
        $code[$mechanism] = ['ns_per_statement' => ($large - $small) / 990];
    }
}

$lines = [];
$lines[] = '';
$lines[] = 'Goals (ratios of medians; per-round paired ratio p10–p90 in brackets):';
$verdict = function (bool $met) {
    return $met ? 'met' : 'MISSED';
};
$paired = function (?array $p) {
    return $p ? sprintf(' [%.2f–%.2f]', $p['p10'], $p['p90']) : '';
};
// a run of some groups only (--only) shows the goals of those
if (empty($raw['settings']['only'])) {
    $g = $goals['empty_vs_gate_floor'];
    $lines[] = sprintf('- empty closure round trip / gate floor = %.2f%s (goal ≤ 3): %s', $g['ratio'], $paired($g['paired']), $verdict($g['met']));
    $g = $goals['pipe_vs_empty'];
    $lines[] = sprintf('- pipe worker / brenvix, empty job = %.2f×%s (goal ≥ 10×): %s', $g['ratio'], $paired($g['paired']), $verdict($g['met']));
    $g = $goals['pipe_vs_hash_100k'];
    $lines[] = sprintf('- pipe worker / brenvix, 100,000-key hash = %.2f×%s (goal ≥ 4×): %s', $g['ratio'], $paired($g['paired']), $verdict($g['met']));
    $g = $goals['serialize_floor_from_1kib'];
    $lines[] = sprintf('- brenvix / serialize floor, every payload of 1 KiB or more: worst %s = %s×%s (goal ≤ 0.5×): %s',
        $g['worst'] ? preg_replace('~/brenvix$~', '', $g['worst']) : '—', format_ratio($g['ratio']), $paired($g['paired']), $verdict($g['met']));
    foreach ($g['payloads'] as $id => $info) {
        $lines[] = sprintf('  - %s (%s): %s×%s %s', preg_replace('~/brenvix$~', '', $id), format_bytes($info['bytes']),
            format_ratio($info['ratio']), $paired($info['paired']), $verdict($info['met']));
    }
    $g = $goals['statement_vs_direct_call'];
    $lines[] = sprintf('- added cost per statement, (enter − empty enter) / direct call, closure of 1,000 statements = %s×%s (goal ≤ 1.3×): %s',
        format_ratio($g['ratio']), $paired($g['paired']), $verdict($g['met']));
    foreach ($g['closures'] as $statements => $info) {
        $lines[] = sprintf('  - %d statements: %.1f ns against %.1f ns a statement, %s×%s', $statements,
            $info['enter_ns_per_statement'], $info['call_ns_per_statement'], format_ratio($info['ratio']), $paired($info['paired']));
    }
    foreach ($goals as $key => $g) {
        if (strpos($key, 'copy_floor/') === 0) {
            $lines[] = sprintf('- brenvix / copy floor, %s = %s×%s (goal ≤ 2×): %s', $g['workload'], format_ratio($g['ratio']),
                $paired($g['paired']), $verdict($g['met']));
        }
    }
    $lines[] = sprintf('- cost linear in payload size (added ns per KiB, 100 KiB → 10 MiB, max/min ≤ 1.5): %s', $verdict($linearMet));
    foreach ($linear as $mechanism => $families) {
        foreach ($families as $family => $info) {
            $lines[] = sprintf('  - %-9s %-6s added ns/KiB: %s; log-log slopes: %s; max/min from 100 KiB: %s',
                $mechanism, $family,
                implode(', ', array_map(function ($p) {
                    return sprintf('%.0f', $p['added_ns_per_kib']);
                }, $info['points'])),
                implode(', ', array_map(function ($p) {
                    return sprintf('%.2f', $p['slope']);
                }, array_slice($info['points'], 1))),
                $info['per_kib_max_over_min'] === null ? '—' : sprintf('%.2f', $info['per_kib_max_over_min']));
        }
    }
}
if (isset($goals['parallel_speedup'])) {
    $g = $goals['parallel_speedup'];
    $lines[] = sprintf('- parallel speedup, N runtimes each running one job of ~%g ms at once, N × one job / N jobs (goal ≥ 0.9·N up to 8, ≥ 0.8·N at the largest N = %d): %s',
        $raw['parallel']['job_target_ms'], max($raw['parallel']['counts']), $g['met'] === null ? '— (no N above 1)' : $verdict($g['met']));
    foreach ($g['counts']['brenvix'] ?? [] as $n => $info) {
        $pipe = $g['counts']['pipe'][$n] ?? null;
        $pool = $g['counts']['pool'][$n] ?? null;
        $lines[] = sprintf('  - N = %d: brenvix %.2f×%s%s; a pool of %d %.2f×%s; %d pipe workers %.2f×%s', $n, $info['speedup'],
            $paired($info['paired']), $n > 1 ? sprintf(' (goal ≥ %.1f) %s', $info['goal'], $verdict($info['met'])) : '', $n,
            $pool['speedup'] ?? 0, $paired($pool['paired'] ?? null), $n,
            $pipe['speedup'] ?? 0, $paired($pipe['paired'] ?? null));
    }
} elseif (empty($raw['run_available'])) {
    $lines[] = '- parallel speedup: skipped, the module has no run()';
}
if (isset($goals['small_run_vs_enter'])) {
    $g = $goals['small_run_vs_enter'];
    $lines[] = sprintf('- small jobs, run() per job / enter() per job = %.2f×%s (goal ≤ 1×): %s; run() / pipe worker pipelined = %s×',
        $g['ratio'], $paired($g['paired']), $verdict($g['met']), format_ratio($g['to_pipelined']));
} elseif (empty($raw['run_available'])) {
    $lines[] = '- small jobs through run(): skipped, the module has no run()';
}
foreach ($code as $mechanism => $info) {
    $lines[] = sprintf('- code size, %s: %.1f ns more per statement (10 → 1,000 statements)', $labels[$mechanism], $info['ns_per_statement']);
}

$machine = $raw['machine'];
$lines[] = '';
$lines[] = sprintf('Module built from commit %s of src/; run of %s.', $raw['source'] ?? '?', $raw['date']);
$lines[] = sprintf('Machine: %d CPUs, %s%s, Linux %s, PHP %s; %d rounds, batches of about %g ms, %.0f s.',
    $machine['nproc'], $machine['cpu'], empty($machine['virtual_machine']) ? '' : ' (virtual machine)',
    $machine['kernel'], $machine['php'],
    $raw['settings']['rounds'], $raw['settings']['target_ms'], $raw['settings']['seconds']);

echo implode("\n", $table), "\n", implode("\n", $lines), "\n";

// --- JSON of record and plot data -----------------------------------------------------

$record = $raw;
$record['derived'] = ['rows' => $rows, 'goals' => $goals, 'linearity' => $linear, 'code_growth' => $code];
file_put_contents($outPath, json_encode($record, JSON_PRETTY_PRINT | JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE) . "\n");

// One block per mechanism and family, in the order plot.gp names them.
$data = '';
foreach (['brenvix', 'pipe', 'serialize'] as $mechanism) {
    foreach (['string', 'list', 'hash'] as $family) {
        $data .= "# $mechanism $family: bytes median_us p10_us p90_us\n";
        foreach ($raw['cases'] as $case) {
            if ($case['group'] === 'curve' && $case['mechanism'] === $mechanism && ($case['family'] ?? '') === $family) {
                $data .= sprintf("%d %.4f %.4f %.4f\n", $case['bytes'], $case['median'] / 1e3, $case['p10'] / 1e3, $case['p90'] / 1e3);
            }
        }
        $data .= "\n\n";
    }
}
$data .= sprintf("# floors, median_us: gate spin\n%.4f %.4f\n",
    median_of($cases, $gate) / 1e3, (median_of($cases, 'floor/token round trip/spin') ?? 0) / 1e3);
file_put_contents($curvePath, $data);
