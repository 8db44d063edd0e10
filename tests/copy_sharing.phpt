--TEST--
Copies keep the source's sharing: a table held many times crosses once, both ways
--FILE--
<?php
/* 2^40 paths to the innermost table, 41 tables */
function doubled($depth, $leaf) {
    $a = $leaf;
    for ($i = 0; $i < $depth; $i++) {
        $a = [$a, $a];
    }
    return $a;
}
function innermost($a) {
    while (isset($a[0])) {
        $a = $a[0];
    }
    return $a;
}
$r = new brenvix\Runtime(['memory_limit' => '32M']);

echo "-- an argument\n";
$deep = doubled(40, ['leaf' => str_repeat('x', 1000)]);
$r->enter(function () {
    eval('function innermost_in_job($a) { while (isset($a[0])) { $a = $a[0]; } return $a; }');
});
var_dump($r->enter(function ($a) { return [innermost_in_job($a), $a[1][1][1] === $a[0][0][0]]; }, [$deep])
    === [['leaf' => str_repeat('x', 1000)], true]);

echo "-- a result, and a change to one holder\n";
$back = $r->enter(function () {
    $a = ['leaf' => str_repeat('y', 1000)];
    for ($i = 0; $i < 40; $i++) {
        $a = [$a, $a];
    }
    return $a;
});
var_dump(innermost($back) === ['leaf' => str_repeat('y', 1000)]);
$back[0][0]['changed'] = true;
var_dump(isset($back[1][0]['changed']), isset($back[0][0]['changed']));
var_dump(memory_get_usage() < 8 << 20);

echo "-- a round trip keeps every value\n";
$mixed = ['a' => [1, 'two', 3.5], 'empty' => []];
$mixed['again'] = $mixed['a'];
$mixed['nested'] = ['x' => $mixed['a'], 'y' => $mixed];
var_dump($r->enter(function ($m) { return $m; }, [$mixed]) === $mixed);

echo "-- numbering of a refused value counts shared tables each time\n";
$s = [1, [2, 3]];
try {
    $r->enter(function () {}, [$s, $s, 'x', new stdClass]);
} catch (Error $e) {
    echo $e->getMessage(), "\n";
}
$r->close();
?>
--EXPECT--
-- an argument
bool(true)
-- a result, and a change to one holder
bool(true)
bool(false)
bool(true)
bool(true)
-- a round trip keeps every value
bool(true)
-- numbering of a refused value counts shared tables each time
illegal variable (object) passed to brenvix at argument 12
