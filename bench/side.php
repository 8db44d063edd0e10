<?php
// Sets the figures of runs on several hosts side by side: one markdown
// table of medians and ratios, then the goal lines, one column a host.
//
//   php side.php bench/results/7.4-release.json bench/results/8.2-release.json
//
// Each file is a JSON of record written by report.php; ratios are those
// each run measured against its own floors and pipe worker.
require __DIR__ . '/format.php';

$paths = array_slice($argv, 1);
if (count($paths) < 2) {
    fwrite(STDERR, "usage: side.php RESULT.json RESULT.json...\n");
    exit(2);
}
$runs = [];
foreach ($paths as $path) {
    $run = json_decode((string) @file_get_contents($path), true);
    if (!$run || !isset($run['derived'])) {
        fwrite(STDERR, "side.php: $path is no JSON of record\n");
        exit(1);
    }
    $runs[] = $run;
}

function with_spread(?float $r, ?array $paired): string
{
    if ($r === null) {
        return '—';
    }
    return format_ratio($r) . ($paired ? sprintf(' [%.2f–%.2f]', $paired['p10'], $paired['p90']) : '');
}

$names = array_map(function ($run) {
    return preg_replace('~ ZTS.*~', '', $run['machine']['php']);
}, $runs);
$labels = [
    'brenvix' => 'brenvix enter()', 'pipe' => 'pipe worker', 'serialize' => 'serialize floor', 'call' => 'direct call',
    'gate' => 'gate floor', 'unlocked-signal' => 'gate, signal after unlock', 'spin' => 'spin hand-off',
    'fastest' => 'hand-off floor', 'copy' => 'copy floor', 'copy-fresh' => 'copy into fresh pages',
    'thread-floor' => 'thread floor', 'run' => 'brenvix run()', 'pipelined' => 'pipe worker, pipelined',
    'node' => 'Node worker_threads', 'py-subinterp-thread' => 'Python subinterpreter, worker thread',
    'py-subinterp-exec' => 'Python subinterpreter, exec()', 'py-mp' => 'Python multiprocessing',
];

// Rows in the first run's order, then those only a later run has.
$order = [];
foreach ($runs as $run) {
    foreach ($run['cases'] as $case) {
        $order[$case['id']] = $order[$case['id']] ?? $case;
    }
}

$head = '| workload | mechanism |';
$rule = '|---|---|';
foreach (['median', '× floor', '× pipe'] as $what) {
    foreach ($names as $name) {
        $head .= " $what $name |";
        $rule .= '---:|';
    }
}
echo $head, "\n", $rule, "\n";
foreach ($order as $id => $case) {
    $mechanism = $case['group'] === 'parallel' && in_array($case['mechanism'], ['brenvix', 'pipe'], true)
        ? ($case['mechanism'] === 'brenvix' ? 'brenvix run()' : 'pipe workers')
        : ($case['group'] === 'lifecycle' && $case['mechanism'] === 'brenvix' ? 'brenvix'
        : ($case['group'] === 'small' && $case['mechanism'] === 'brenvix' ? 'brenvix enter(), one after another'
        : ($labels[$case['mechanism']] ?? $case['mechanism'])));
    $line = sprintf('| %s: %s | %s |', $case['group'], $case['workload'], $mechanism);
    foreach (['median_ns', 'to_floor', 'to_pipe'] as $field) {
        foreach ($runs as $run) {
            $row = $run['derived']['rows'][$id] ?? null;
            $value = $row[$field] ?? null;
            $line .= ' ' . ($field === 'median_ns' ? format_ns($value) : format_ratio($value)) . ' |';
        }
    }
    echo $line, "\n";
}

// --- goal lines -------------------------------------------------------------------

$goalRows = [];
$add = function (string $label, callable $pick) use (&$goalRows, $runs) {
    $cells = [];
    foreach ($runs as $run) {
        $cells[] = $pick($run['derived']['goals'], $run);
    }
    $goalRows[] = [$label, $cells];
};
$verdict = function (?array $g): string {
    return $g === null ? '' : (($g['met'] ?? false) ? ' met' : ' MISSED');
};
$simple = function (string $key) use ($verdict) {
    return function (array $goals) use ($key, $verdict) {
        $g = $goals[$key] ?? null;
        return $g === null ? '—' : with_spread($g['ratio'], $g['paired']) . $verdict($g);
    };
};
$add('empty closure / hand-off floor (≤ 3)', $simple('empty_vs_gate_floor'));
$add('pipe / brenvix, empty job (≥ 10)', $simple('pipe_vs_empty'));
$add('pipe / brenvix, 100,000-key hash (≥ 4)', $simple('pipe_vs_hash_100k'));
$add('brenvix / serialize floor, worst payload of 100 KiB or more (≤ 0.5)', function (array $goals) use ($verdict) {
    $g = $goals['serialize_floor_from_100kib'] ?? $goals['serialize_floor_from_1kib'];
    return with_spread($g['ratio'], $g['paired']) . $verdict($g) . ($g['worst'] ? ' (' . preg_replace('~/brenvix$~', '', $g['worst']) . ')' : '');
});
$add('added cost per statement / direct call, 1,000 statements (≤ 1.3)', $simple('statement_vs_direct_call'));
foreach (['string 1 MiB', 'string 10 MiB'] as $workload) {
    $add("brenvix / copy floor, $workload (≤ 2)", $simple("copy_floor/$workload"));
    $add("brenvix / best peer, $workload (≤ 1)", function (array $goals) use ($workload, $verdict, $labels) {
        $g = $goals["best_peer/$workload"] ?? null;
        return $g === null ? '—' : with_spread($g['ratio'], $g['paired']) . $verdict($g)
            . ' (' . ($labels[substr($g['peer'], strrpos($g['peer'], '/') + 1)] ?? $g['peer']) . ')';
    });
}
$add('create and close a runtime (≤ 250 µs; thread floor)', function (array $goals) use ($verdict) {
    $g = $goals['create_close'] ?? null;
    return $g === null ? '—' : format_ns($g['ns']) . $verdict($g) . ' (' . format_ns($g['floor_ns'] ?? null) . ')';
});
$add('create and close a runtime / thread floor (≤ 1.25)', $simple('create_close_floor'));
$add('resident memory per idle runtime (8.4 ≤ 256 KiB, older ≤ thread floor; thread floor)', function (array $goals) use ($verdict) {
    $g = $goals['idle_memory'] ?? null;
    return $g === null ? '—' : sprintf('%.0f KiB', $g['kib']) . ($g['met'] === null ? '' : $verdict($g))
        . ($g['floor_kib'] === null ? '' : sprintf(' (%.0f KiB)', $g['floor_kib']));
});
$add('cost linear in payload size', function (array $goals) use ($verdict) {
    return trim($verdict($goals['linear_in_payload']));
});
$counts = [];
foreach ($runs as $run) {
    foreach (array_keys($run['derived']['goals']['parallel_speedup']['counts']['brenvix'] ?? []) as $n) {
        $counts[$n] = true;
    }
}
ksort($counts);
foreach (array_keys($counts) as $n) {
    if ($n === 1) {
        continue;
    }
    $add("parallel speedup, N = $n, brenvix (pipe workers)", function (array $goals) use ($n) {
        $g = $goals['parallel_speedup']['counts'] ?? null;
        if (!isset($g['brenvix'][$n])) {
            return '—';
        }
        $b = $g['brenvix'][$n];
        return sprintf('%s%s (%s)', with_spread($b['speedup'], $b['paired']), $b['met'] ? ' met' : ' MISSED',
            format_ratio($g['pipe'][$n]['speedup'] ?? null));
    });
}
if (!$counts) {
    $add('parallel speedup', function () {
        return 'skipped: no run()';
    });
}
$add('small jobs, run() / enter() per job (≤ 1)', function (array $goals) use ($verdict) {
    $g = $goals['small_run_vs_enter'] ?? null;
    return $g === null ? 'skipped: no run()' : with_spread($g['ratio'], $g['paired']) . $verdict($g);
});

$peerNames = [];
foreach ($runs as $run) {
    $peerNames += $run['derived']['versus'] ?? [];
}
foreach (array_keys($peerNames) as $peer) {
    $add('brenvix / ' . ($labels[$peer] ?? $peer) . ': empty, hash, 1 MiB, 10 MiB, cold start, idle memory', function (array $goals, array $run) use ($peer) {
        $v = $run['derived']['versus'][$peer] ?? null;
        return $v === null ? '—' : implode(', ', array_map('format_ratio', [$v['empty job'], $v['100,000-key hash'],
            $v['string 1 MiB'], $v['string 10 MiB'], $v['cold start'], $v['idle memory']]));
    });
}
echo "\n| goal | ", implode(' | ', $names), " |\n|---|", str_repeat('---|', count($names)), "\n";
foreach ($goalRows as [$label, $cells]) {
    echo "| $label | ", implode(' | ', $cells), " |\n";
}
echo "\n";
foreach ($runs as $i => $run) {
    printf("%s: %s, module of %s, %d rounds, %.0f s.\n", $names[$i], $run['date'], $run['source'] ?: '?',
        $run['settings']['rounds'], $run['settings']['seconds']);
}
