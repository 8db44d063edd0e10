--TEST--
enter() returns deep copies of what the job returns and passes arguments as copies
--FILE--
<?php
$r = new brenvix\Runtime();
$identity = function ($v) { return $v; };
function last_key($a) {
    end($a);
    return key($a);
}

$holes = [1, 2, 3, 4]; unset($holes[1], $holes[3]);
$moved = ['a' => 1, 'b' => 2]; next($moved);
$negative = [-5 => 'x', -2 => 'y'];
$big = [PHP_INT_MAX => 'max'];
$shared = [1, 2];
$interned = ['key' => 'value'];

$cases = [
    'null'         => null,
    'false'        => false,
    'true'         => true,
    'int'          => -42,
    'int max'      => PHP_INT_MAX,
    'float'        => 1.5,
    'float -0'     => -0.0,
    'float nan'    => NAN,
    'float inf'    => -INF,
    'string'       => "abc",
    'empty string' => "",
    'zero bytes'   => "a\0b\0",
    'empty array'  => [],
    'list'         => [1, 2, 3],
    'hash'         => ['x' => 1, 'y' => [2, 'z' => 3]],
    'mixed keys'   => [3 => 'a', 'k' => 'b', -1 => 'c', '07' => 'd'],
    'holes'        => $holes,
    'moved pointer' => $moved,
    'negative keys' => $negative,
    'largest key'  => $big,
    'shared'       => [$shared, $shared],
    'interned'     => $interned,
    'nested'       => [[[[['deep']]]]],
];
foreach ($cases as $name => $value) {
    $copy = $r->enter($identity, [$value]);
    if (is_float($value) && is_nan($value)) {
        $same = is_nan($copy);
    } elseif (is_float($value)) {
        $same = pack('e', $value) === pack('e', $copy);
    } else {
        $same = $copy === $value && (!is_array($value) || array_keys($copy) === array_keys($value));
    }
    printf("%-13s %s\n", $name, $same ? 'same' : 'DIFFERENT: ' . var_export($copy, true));
}

echo "-- arrays behave as arrays\n";
$list = $r->enter(function () { return [10, 20, 30]; });
$list[] = 40;
var_dump(array_keys($list), $list[1]);
$empty = $r->enter($identity, [[]]);
$empty[] = 'first';
var_dump($empty);
$copy = $r->enter($identity, [$holes]);
var_dump(count($copy), current($copy), key($copy));
$copy[] = 'next';
var_dump(last_key($copy));
$copy = $r->enter($identity, [$moved]);
var_dump(key($copy));
$copy = $r->enter($identity, [$negative]);
$copy[] = 'z';
var_dump(last_key($copy));
$copy = $r->enter($identity, [['only' => 'strings']]);
$copy[] = 'z';
var_dump(last_key($copy));
$copy = $r->enter($identity, [$interned]);
var_dump($copy['key'], isset($copy['value']));
$copy = $r->enter($identity, [[$shared, $shared]]);
$copy[0][] = 3;
var_dump($copy[1] === [1, 2]);

echo "-- other values become booleans\n";
$full = [1]; $zero = 0;
var_dump($r->enter($identity, [&$full]), $r->enter($identity, [&$zero]));
var_dump($r->enter(function () { return new stdClass; }));
var_dump($r->enter(function () { return [1, 'o' => new ArrayObject([]), 'f' => fopen('php://memory', 'r')]; }));

echo "-- keys\n";
var_dump($r->enter(function (...$args) { return $args; }, ['a' => 1, 'b' => 2, 7 => 3]));

echo "-- copies\n";
$in = ['a' => [1, 2]];
$out = $r->enter(function ($a) { $a['a'][] = 3; $a['new'] = true; return $a; }, [$in]);
var_dump($in, $out);
$r->close();
?>
--EXPECT--
null          same
false         same
true          same
int           same
int max       same
float         same
float -0      same
float nan     same
float inf     same
string        same
empty string  same
zero bytes    same
empty array   same
list          same
hash          same
mixed keys    same
holes         same
moved pointer same
negative keys same
largest key   same
shared        same
interned      same
nested        same
-- arrays behave as arrays
array(4) {
  [0]=>
  int(0)
  [1]=>
  int(1)
  [2]=>
  int(2)
  [3]=>
  int(3)
}
int(20)
array(1) {
  [0]=>
  string(5) "first"
}
int(2)
int(1)
int(0)
int(3)
string(1) "a"
int(0)
int(0)
string(5) "value"
bool(false)
bool(true)
-- other values become booleans
bool(true)
bool(false)
bool(true)
array(3) {
  [0]=>
  int(1)
  ["o"]=>
  bool(true)
  ["f"]=>
  bool(true)
}
-- keys
array(3) {
  [0]=>
  int(1)
  [1]=>
  int(2)
  [2]=>
  int(3)
}
-- copies
array(1) {
  ["a"]=>
  array(2) {
    [0]=>
    int(1)
    [1]=>
    int(2)
  }
}
array(2) {
  ["a"]=>
  array(3) {
    [0]=>
    int(1)
    [1]=>
    int(2)
    [2]=>
    int(3)
  }
  ["new"]=>
  bool(true)
}
