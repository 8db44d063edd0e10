<?php
// Arguments in, results out: values made fresh for each request, on two
// runtimes used in turn.
require __DIR__ . '/lib.php';

$seed = random_int(1, PHP_INT_MAX >> 8);
$text = bin2hex(random_bytes(16));
$nested = ['id' => $seed, 'list' => [1, 2.5, true, null, 'x' => [$text]], -3 => 'neg', '07' => [[[$seed]]]];
$build = function ($n, $s) {
    $out = [];
    for ($i = 0; $i < $n; $i++) {
        $out["k$i"] = [$i, str_repeat($s, $i % 3)];
    }
    return $out;
};

$first = new brenvix\Runtime;
$second = new brenvix\Runtime([]);

$sum = 0;
$expected = 0;
for ($i = 0; $i < 20; $i++) {
    $runtime = $i % 2 ? $first : $second;
    $sum += $runtime->enter(function ($a, $b) { return $a ^ $b; }, [$seed, $i]);
    $expected += $seed ^ $i;
}

$cases = [
    'ints' => [$first->enter(function ($a, $b) { return $a * 3 + $b; }, [$seed, 7]), $seed * 3 + 7],
    'variadic' => [$first->enter(function (...$xs) { return array_sum($xs); }, range(1, 100)), 5050],
    'string' => [$first->enter(function ($s) { return strrev(strtoupper($s)) . md5($s); }, [$text]),
        strrev(strtoupper($text)) . md5($text)],
    'float' => [$second->enter(function ($x) { return $x / 4; }, [$seed + 0.5]), ($seed + 0.5) / 4],
    'nested array' => [$second->enter(function ($v) { return $v; }, [$nested]), $nested],
    'built array' => [$first->enter($build, [50, $text]), $build(50, $text)],
    'large string' => [$second->enter(function ($s, $n) { $big = str_repeat($s, $n); return [strlen($big), md5($big)]; }, [$text, 32768]),
        [strlen($text) * 32768, md5(str_repeat($text, 32768))]],
    'scalars' => [$first->enter(function () { return [null, false, true, -0.0, PHP_INT_MIN]; }), [null, false, true, -0.0, PHP_INT_MIN]],
    'no return' => [$second->enter(function () {}), null],
    'object' => [$second->enter(function () { return new ArrayObject([1]); }), true],
    'own globals' => [$first->enter(function () { return isset($GLOBALS['seed']); }), false],
    'own functions' => [$first->enter(function () { return function_exists('report'); }), false],
    'taking turns' => [$sum, $expected],
    'close' => [$first->close(), null],
    'closed' => [attempt(function () use ($first) { return $first->enter(function () { return 1; }); }),
        ['brenvix\Exception', 'brenvix unusable']],
];
// $second is left to the end of the request.
report($cases);
