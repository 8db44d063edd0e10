--TEST--
Runtimes run the same code in place at once, beside their owner running it, each with its own run-time cache and statics
--INI--
display_errors=1
--FILE--
<?php
$job = function ($n, $tag) {
    static $seen = [];
    $s = 0;
    for ($i = 0; $i < $n; $i++) {
        $s = ($s * 31 + $i) % 1000003;
        $seen[$tag] = ($seen[$tag] ?? 0) + 1;
    }
    return [$s, count($seen), $tag];
};
$runtimes = [new brenvix\Runtime(), new brenvix\Runtime(), new brenvix\Runtime()];
$expected = $job(20000, 'owner');
$wrong = 0;
for ($round = 0; $round < 4; $round++) {
    $futures = [];
    foreach ($runtimes as $i => $r) {
        $futures[$i] = $r->run($job, [20000, "w$i"]);
    }
    /* the owner runs it meanwhile: its statics are its own */
    $mine = $job(20000, 'owner');
    foreach ($futures as $i => $future) {
        $wrong += $future->value() !== [$expected[0], 2, "w$i"];
    }
    $wrong += $mine !== [$expected[0], 1, 'owner'];
}
foreach ($runtimes as $r) {
    $r->close();
}
echo $wrong, "\n";
?>
--EXPECT--
0
