<?php
// Turns the raw figures of bench.php into the table (stdout), the goal
// verdicts, the JSON of record and the data of the plot:
//
//   php report.php RAW.json OUT.json CURVE.dat
//
// Ratios are ratios of medians. A floor is what no mechanism of its kind
// can beat: the hand-off floor (per round, the fastest of three ways for
// two threads to hand a token back and forth) for the jobs that carry
// next to nothing, the copy floor (the same two threads each copying the
// payload into a buffer already mapped, at memory speed) for the large
// strings, and for a pipe row its serialize()/unserialize() work in one
// process. Other rows have no floor. The peers (bench/peers/) run the same
// workloads in the same rounds.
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
$peerLabels = $raw['peers'] ?? [];
unset($peerLabels['pipe']);

// The hand-off floor: per round the fastest of the three hand-offs, so
// that neither a slow round of one nor the bimodal gate lifts it.
$handoffs = ['floor/token round trip/gate', 'floor/token round trip/unlocked-signal', 'floor/token round trip/spin'];
$handoff = 'floor/token round trip/fastest';
if (isset($cases[$handoffs[0]], $cases[$handoffs[1]], $cases[$handoffs[2]])) {
    $least = [];
    foreach ($cases[$handoffs[0]]['samples'] as $i => $value) {
        $least[] = min($value, $cases[$handoffs[1]]['samples'][$i] ?? $value, $cases[$handoffs[2]]['samples'][$i] ?? $value);
    }
    $sorted = $least;
    sort($sorted);
    $cases[$handoff] = ['id' => $handoff, 'group' => 'floor', 'workload' => 'token round trip', 'mechanism' => 'fastest',
        'samples' => $least, 'median' => $sorted[intdiv(count($sorted), 2)], 'p10' => $sorted[(int) (0.1 * (count($sorted) - 1))],
        'p90' => $sorted[(int) ceil(0.9 * (count($sorted) - 1))]];
    $raw['cases'][] = $cases[$handoff];
}

// The floor and the pipe row each figure is compared with.
function references(array $case, string $gate, string $pipeEmpty): array
{
    $base = "{$case['group']}/{$case['workload']}/";
    $handoff = 'floor/token round trip/fastest';
    if ($case['group'] === 'small') {
        return [null, $base . 'pipelined'];
    }
    if ($case['group'] === 'parallel') {
        return [null, $base . 'pipe'];
    }
    switch ($case['mechanism']) {
        case 'brenvix':
            if ($case['group'] === 'lifecycle') {
                return [$case['workload'] === 'create and close a runtime' ? $base . 'thread-floor' : null, $base . 'pipe'];
            }
            // a floor only where one bounds the same work
            $bounded = $case['group'] === 'payload' && in_array($case['workload'], ['empty closure', 'int'], true);
            return [$case['copy_floor'] ?? ($bounded ? $handoff : null), $base . 'pipe'];
        case 'pipe':
            return [$case['group'] === 'code' ? null : $base . 'serialize', $base . 'pipe'];
        case 'serialize':
        case 'call':
            return [null, $base . 'pipe'];
        case 'gate':
        case 'unlocked-signal':
        case 'spin':
        case 'fastest':
            return [$handoff, $pipeEmpty];
        case 'copy':
            return [null, null];
        case 'copy-fresh':
            return ["floor/{$case['workload']}/copy", null];
    }
    // a peer
    return [null, $base . 'pipe'];
}

$labels = [
    'brenvix' => 'brenvix enter()',
    'pipe' => 'pipe worker',
    'serialize' => 'serialize floor',
    'call' => 'direct call',
    'gate' => 'gate floor',
    'unlocked-signal' => 'gate, signal after unlock',
    'spin' => 'spin hand-off',
    'fastest' => 'hand-off floor (fastest of the three, per round)',
    'copy' => 'copy floor (buffers mapped already)',
    'copy-fresh' => 'copy into fresh pages',
    'thread-floor' => 'thread floor (the engine alone)',
    'run' => 'brenvix run(), handed out, then collected',
    'pipelined' => 'pipe worker, pipelined',
] + $peerLabels + ($raw['channel_peers'] ?? []);

$rows = [];
$table = [];
$table[] = '| group | workload | payload | mechanism | median | p10–p90 | × floor | × pipe |';
$table[] = '|---|---|---:|---|---:|---:|---:|---:|';
foreach ($raw['cases'] as $case) {
    [$floorId, $pipeId] = references($case, $gate, $pipeEmpty);
    $floor = $floorId ? ratio($case['median'], median_of($cases, $floorId)) : null;
    $pipe = $pipeId ? ratio($case['median'], median_of($cases, $pipeId)) : null;
    $floorText = $case['mechanism'] === 'serialize' ? '(floor)' : format_ratio($floor);
    if (in_array($case['mechanism'], ['fastest', 'copy', 'thread-floor'], true)) {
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
        $case['group'] === 'lifecycle' && $case['mechanism'] === 'brenvix' ? 'brenvix'
            : ($case['group'] === 'parallel' && in_array($case['mechanism'], ['brenvix', 'pipe'], true)
                ? ($case['mechanism'] === 'brenvix' ? 'brenvix run()' : 'pipe workers')
            : ($case['group'] === 'small' && $case['mechanism'] === 'brenvix' ? 'brenvix enter(), one after another'
            : ($labels[$case['mechanism']] ?? $case['mechanism']))),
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
if (isset($rss['thread_floor'])) {
    $table[] = sprintf('| lifecycle | resident memory per idle thread of the engine alone (100 open) | | thread floor | %.0f KiB | %.0f–%.0f KiB | (floor) | — |',
        $rss['thread_floor']['median'], $rss['thread_floor']['p10'], $rss['thread_floor']['p90']);
}
foreach ($rss['peers'] ?? [] as $mechanism => $figures) {
    if ($mechanism !== 'workers') {
        $table[] = sprintf('| lifecycle | … idle worker after one empty job (%d open) | | %s | %.0f KiB | %.0f–%.0f KiB | — | %s |',
            $rss['peers']['workers'], $labels[$mechanism] ?? $mechanism, $figures['median'], $figures['p10'], $figures['p90'],
            format_ratio(ratio($figures['median'], $rss['peers']['pipe']['median'])));
    }
}

// --- goals -------------------------------------------------------------------------

$goals = [];
$emptyId = 'payload/empty closure/brenvix';
$hashId = 'payload/hash of 100,000 string keys/brenvix';
$hashPipeId = 'payload/hash of 100,000 string keys/pipe';

$r = ratio(median_of($cases, $emptyId), median_of($cases, $handoff));
$goals['empty_vs_gate_floor'] = ['goal' => '<= 3', 'ratio' => $r, 'paired' => paired($cases, $emptyId, $handoff),
    'met' => $r !== null && $r <= 3];
$r = ratio(median_of($cases, $pipeEmpty), median_of($cases, $emptyId));
$goals['pipe_vs_empty'] = ['goal' => '>= 10', 'ratio' => $r, 'paired' => paired($cases, $pipeEmpty, $emptyId),
    'met' => $r !== null && $r >= 10];
$r = ratio(median_of($cases, $hashPipeId), median_of($cases, $hashId));
$goals['pipe_vs_hash_100k'] = ['goal' => '>= 4', 'ratio' => $r, 'paired' => paired($cases, $hashPipeId, $hashId),
    'met' => $r !== null && $r >= 4];

// brenvix against the serialize floor, for every payload of 100 KiB or
// more: below that serialize() is one copy in one CPU's cache, cheaper
// than any hand-off between threads.
$toSerialize = [];
foreach ($raw['cases'] as $case) {
    if ($case['mechanism'] !== 'brenvix' || ($case['bytes'] ?? 0) < 100 * 1024) {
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
$goals['serialize_floor_from_100kib'] = ['goal' => '<= 0.5 for every payload of 100 KiB or more', 'worst' => $worst,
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

// Large strings against the copy floor of their size (memory speed), and
// against the best peer on the same string in the same rounds.
foreach ($raw['cases'] as $case) {
    if ($case['mechanism'] === 'brenvix' && isset($case['copy_floor'])) {
        $r = ratio($case['median'], median_of($cases, $case['copy_floor']));
        $goals["copy_floor/{$case['workload']}"] = ['goal' => '<= 2', 'workload' => $case['workload'], 'ratio' => $r,
            'paired' => paired($cases, $case['id'], $case['copy_floor']), 'met' => $r !== null && $r <= 2,
            'fresh_pages' => ratio($case['median'], median_of($cases, $case['fresh_floor'] ?? ''))];
        $best = null;
        foreach (array_keys($peerLabels) + ['pipe' => 'pipe'] as $peer) {
            $id = "{$case['group']}/{$case['workload']}/$peer";
            if (isset($cases[$id]) && ($best === null || $cases[$id]['median'] < $cases[$best]['median'])) {
                $best = $id;
            }
        }
        if ($best !== null) {
            $r = ratio($case['median'], median_of($cases, $best));
            $goals["best_peer/{$case['workload']}"] = ['goal' => '<= 1', 'workload' => $case['workload'], 'peer' => $best,
                'ratio' => $r, 'paired' => paired($cases, $case['id'], $best), 'met' => $r !== null && $r <= 1];
        }
    }
}

// brenvix against each peer: round trips, cold start, idle memory, speedup.
$versus = [];
$versusRows = [
    'empty job' => 'payload/empty closure/',
    'int' => 'payload/int/',
    '100,000-key hash' => 'payload/hash of 100,000 string keys/',
    'string 1 MiB' => 'payload/string 1 MiB/',
    'string 10 MiB' => 'payload/string 10 MiB/',
    'cold start' => 'lifecycle/cold start: create, one empty job, close/',
];
foreach (array_keys($peerLabels) + ['pipe' => 'pipe'] as $peer) {
    foreach ($versusRows as $name => $base) {
        $versus[$peer][$name] = ratio(median_of($cases, $base . 'brenvix'), median_of($cases, $base . $peer));
    }
    $versus[$peer]['idle memory'] = ratio($rss['entered']['median'] ?? null, $rss['peers'][$peer]['median'] ?? null);
}

$createClose = median_of($cases, 'lifecycle/create and close a runtime/brenvix');
$goals['create_close'] = ['goal' => '<= 250 us', 'ns' => $createClose, 'met' => $createClose !== null && $createClose <= 250e3,
    'floor_ns' => median_of($cases, 'lifecycle/create and close a runtime/thread-floor')];
// what the module adds to the engine's own thread and request
$floorId = 'lifecycle/create and close a runtime/thread-floor';
$r = ratio($createClose, median_of($cases, $floorId));
$goals['create_close_floor'] = ['goal' => '<= 1.25', 'ratio' => $r,
    'paired' => paired($cases, 'lifecycle/create and close a runtime/brenvix', $floorId), 'met' => $r !== null && $r <= 1.25];
$php84 = version_compare(explode(' ', $raw['machine']['php'])[0], '8.4', '>=');
// 8.4: 256 KiB; older engines: their bare thread context and request
$floorKib = $rss['thread_floor']['median'] ?? null;
$goals['idle_memory'] = ['goal' => $php84 ? '<= 256 KiB' : ($floorKib !== null ? '<= the thread floor' : 'shown (no thread floor on this host)'),
    'kib' => $rss['idle']['median'], 'floor_kib' => $floorKib,
    'met' => $php84 ? $rss['idle']['median'] <= 256 : ($floorKib !== null ? $rss['idle']['median'] <= $floorKib : null)];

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
    foreach (array_merge(['brenvix', 'pool', 'pipe'], array_keys($peerLabels)) as $mechanism) {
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

$enterId = 'channel/round trip/enter';
if (find($cases, $enterId) !== null) {
    foreach (['caller-job' => 'caller and job', 'job-job' => 'two jobs'] as $mechanism => $label) {
        $id = "channel/round trip/$mechanism";
        $r = ratio(median_of($cases, $id), median_of($cases, $enterId));
        $goals["channel_$mechanism"] = ['goal' => '<= 2', 'label' => $label, 'ratio' => $r,
            'paired' => paired($cases, $id, $enterId), 'met' => $r !== null && $r <= 2];
    }
    $perMessage = median_of($cases, 'channel/small messages, one producer to one consumer/buffered');
    $rate = $perMessage ? 1e9 / $perMessage : null;
    $goals['channel_messages'] = ['goal' => '>= 1e6 per second', 'per_second' => $rate, 'met' => $rate !== null && $rate >= 1e6];
    // brenvix / each peer's channel on the same workload, paired by round
    $channelPeers = [];
    $channelWorkloads = ['caller and job' => ['round trip/caller-job', 'round trip, caller and job'],
        'two jobs' => ['round trip/job-job', 'round trip, two jobs'],
        'messages' => ['small messages, one producer to one consumer/buffered', 'small messages, one producer to one consumer']];
    foreach ($channelWorkloads as $name => [$ours, $theirs]) {
        foreach ($raw['cases'] as $case) {
            if ($case['group'] === 'channel' && $case['workload'] === $theirs && $case['mechanism'] !== 'buffered') {
                $channelPeers[$case['mechanism']][$name] = ['ratio' => ratio(median_of($cases, "channel/$ours"), $case['median']),
                    'paired' => paired($cases, "channel/$ours", $case['id']), 'peer_ns' => $case['median']];
            }
        }
    }
    $goals['channel_peers'] = $channelPeers;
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
    $lines[] = sprintf('- empty closure round trip / hand-off floor = %.2f%s (goal ≤ 3): %s', $g['ratio'], $paired($g['paired']), $verdict($g['met']));
    $g = $goals['pipe_vs_empty'];
    $lines[] = sprintf('- pipe worker / brenvix, empty job = %.2f×%s (goal ≥ 10×): %s', $g['ratio'], $paired($g['paired']), $verdict($g['met']));
    $g = $goals['pipe_vs_hash_100k'];
    $lines[] = sprintf('- pipe worker / brenvix, 100,000-key hash = %.2f×%s (goal ≥ 4×): %s', $g['ratio'], $paired($g['paired']), $verdict($g['met']));
    $g = $goals['serialize_floor_from_100kib'];
    $lines[] = sprintf('- brenvix / serialize floor, every payload of 100 KiB or more: worst %s = %s×%s (goal ≤ 0.5×): %s',
        $g['worst'] ? preg_replace('~/brenvix$~', '', $g['worst']) : '—', format_ratio($g['ratio']), $paired($g['paired']), $verdict($g['met']));
    foreach ($g['payloads'] as $id => $info) {
        $lines[] = sprintf('  - %s (%s): %s×%s %s', preg_replace('~/brenvix$~', '', $id), format_bytes($info['bytes']),
            format_ratio($info['ratio']), $paired($info['paired']), $verdict($info['met']));
    }
    $g = $goals['statement_vs_direct_call'];
    $lines[] = sprintf('- added cost per statement, (enter − empty enter) / direct call, closure of 1,000 statements = %s×%s (goal ≤ 1.3×): %s',
        format_ratio($g['ratio']), $paired($g['paired']), $verdict($g['met']));
    foreach ($g['closures'] as $statements => $info) {
        // only the judged size has a spread worth giving: at 10 and 100
        // statements the job's fixed cost swamps the difference
        $lines[] = sprintf('  - %d statements: %.1f ns against %.1f ns a statement, %s×%s', $statements,
            $info['enter_ns_per_statement'], $info['call_ns_per_statement'], format_ratio($info['ratio']),
            $statements === 1000 ? $paired($info['paired']) : ' (shown, not judged)');
    }
    foreach ($goals as $key => $g) {
        if (strpos($key, 'copy_floor/') === 0) {
            $lines[] = sprintf('- brenvix / copy floor (memory speed), %s = %s×%s (goal ≤ 2×): %s; / a copy into fresh pages %s×',
                $g['workload'], format_ratio($g['ratio']), $paired($g['paired']), $verdict($g['met']), format_ratio($g['fresh_pages']));
        }
        if (strpos($key, 'best_peer/') === 0) {
            $lines[] = sprintf('- brenvix / best peer, %s = %s×%s (%s; goal ≤ 1×): %s', $g['workload'], format_ratio($g['ratio']),
                $paired($g['paired']), $labels[substr($g['peer'], strrpos($g['peer'], '/') + 1)] ?? $g['peer'], $verdict($g['met']));
        }
    }
    $g = $goals['create_close'];
    $lines[] = sprintf('- create and close a runtime = %s (goal ≤ 250 µs): %s; the engine alone (thread floor) %s',
        format_ns($g['ns']), $verdict($g['met']), $g['floor_ns'] === null ? '— (no embed SAPI)' : format_ns($g['floor_ns']));
    $g = $goals['create_close_floor'];
    if ($g['ratio'] !== null) {
        $lines[] = sprintf('- create and close a runtime / thread floor = %s×%s (goal ≤ 1.25×): %s', format_ratio($g['ratio']),
            $paired($g['paired']), $verdict($g['met']));
    }
    $g = $goals['idle_memory'];
    $lines[] = sprintf('- resident memory per idle runtime = %.0f KiB (goal %s)%s; the engine alone (thread floor) %s', $g['kib'],
        str_replace('<=', '≤', $g['goal']), $g['met'] === null ? '' : ': ' . $verdict($g['met']),
        $g['floor_kib'] === null ? '— (no embed SAPI)' : sprintf('%.0f KiB', $g['floor_kib']));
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
foreach (['channel_caller-job', 'channel_job-job'] as $key) {
    if (isset($goals[$key])) {
        $g = $goals[$key];
        $lines[] = sprintf('- channel round trip between %s / empty enter() = %s×%s (goal ≤ 2×): %s', $g['label'],
            format_ratio($g['ratio']), $paired($g['paired']), $verdict($g['met']));
    }
}
if (isset($goals['channel_messages'])) {
    $g = $goals['channel_messages'];
    $lines[] = sprintf('- small messages through a buffered channel, one producer to one consumer: %s a second (goal ≥ 10^6): %s',
        $g['per_second'] === null ? '—' : number_format($g['per_second']), $verdict($g['met']));
    $channelOf = ['node' => 'MessageChannel ports between worker_threads', 'py-subinterp-thread' => 'cross-interpreter queues between subinterpreters in threads',
        'py-mp' => 'multiprocessing.Queue between processes', 'py-threads' => 'queue.Queue between threads (a floor)'];
    foreach ($goals['channel_peers'] as $peer => $figures) {
        $lines[] = sprintf('  - brenvix / %s, %s: %s', $labels[$peer] ?? $peer, $channelOf[$peer] ?? 'channel', implode('; ', array_map(function ($name, $f) use ($paired) {
            return sprintf('%s %s×%s (peer %s)', $name, format_ratio($f['ratio']), $paired($f['paired']), format_ns($f['peer_ns']));
        }, array_keys($figures), $figures)));
    }
}
if ($versus) {
    $lines[] = '';
    $lines[] = 'brenvix / peer (below 1: brenvix is faster or smaller; parallel: the peer\'s speedup at the same N):';
    $head = array_merge(array_keys($versusRows), ['idle memory']);
    $lines[] = '| peer | ' . implode(' | ', $head) . ' | speedup at N = ' . (empty($raw['parallel']) ? '—' : max($raw['parallel']['counts'])) . ' |';
    $lines[] = '|---|' . str_repeat('---:|', count($head) + 1);
    foreach ($versus as $peer => $figures) {
        $n = empty($raw['parallel']) ? null : max($raw['parallel']['counts']);
        $speed = $n !== null ? ($goals['parallel_speedup']['counts'][$peer][$n]['speedup'] ?? null) : null;
        $lines[] = sprintf('| %s | %s | %s |', $labels[$peer] ?? $peer, implode(' | ', array_map('format_ratio', $figures)),
            $speed === null ? '—' : sprintf('%.2f (brenvix %.2f)', $speed, $goals['parallel_speedup']['counts']['brenvix'][$n]['speedup']));
    }
}
foreach ($raw['peers_skipped'] ?? [] as $peer => $why) {
    $lines[] = "- peer $peer skipped: $why";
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
$record['derived'] = ['rows' => $rows, 'goals' => $goals, 'linearity' => $linear, 'code_growth' => $code, 'versus' => $versus];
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
