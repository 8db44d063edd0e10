--TEST--
Closures the owner's JIT compiled, or counts calls and loops of, run in the worker on the VM's own handlers
--INI--
opcache.jit_hot_func=2
opcache.jit_hot_loop=2
opcache.jit_hot_return=2
opcache.jit_hot_side_exit=2
--FILE--
<?php
$jobs = [
    'loop'     => function ($n) { $s = 0; for ($i = 0; $i < $n; $i++) { $s += $i * 2; } return $s; },
    'strings'  => function ($n) { $s = ''; foreach (range(1, $n) as $i) { $s .= chr(65 + $i % 26); } return strlen($s) . substr($s, 0, 5); },
    'branches' => function ($n) { $c = [0, 0, 0]; for ($i = 0; $i < $n; $i++) { $c[$i % 3 == 0 ? 0 : ($i % 3 == 1 ? 1 : 2)]++; } return implode(',', $c); },
    'calls'    => function ($n) { $s = 0; for ($i = 0; $i < $n; $i++) { $s = abs($s) + intdiv($i, 1) % 2; } return $s; },
    'arrays'   => function ($n) { $a = []; for ($i = 0; $i < $n; $i++) { $a["k$i"] = $i; } return array_sum($a) . ':' . count($a); },
];
$r = new brenvix\Runtime();
foreach ($jobs as $name => $job) {
    /* hot in the owner first: counted, traced and compiled there */
    for ($round = 0; $round < 200; $round++) {
        $owner = $job(300);
    }
    $worker = [];
    for ($round = 0; $round < 3; $round++) {
        $worker[] = $r->enter($job, [300]);
    }
    $future = $r->run($job, [300]);
    $worker[] = $future->value();
    printf("%-8s %s %s\n", $name, json_encode($owner), $worker === array_fill(0, 4, $owner) ? 'same' : json_encode($worker));
}
$r->close();
?>
--EXPECT--
loop     89700 same
strings  "300BCDEF" same
branches "100,100,100" same
calls    150 same
arrays   "44850:300" same
