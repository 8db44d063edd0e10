--TEST--
References cross as booleans, except those nothing else holds, which cross as values
--FILE--
<?php
$r = new brenvix\Runtime();
$identity = function ($x) { return $x; };
/* foreach by reference leaves the last element a reference */
var_dump($r->enter(function () { $a = [1, 2, [3]]; foreach ($a as &$v) {} unset($v); return $a; }) === [1, 2, [3]]);
$b = ['x' => 'a', 'y' => 'b']; foreach ($b as &$v) {} unset($v);
var_dump($r->enter($identity, [$b]) === ['x' => 'a', 'y' => 'b']);
/* still held elsewhere: a boolean, as any reference */
$full = [1]; $zero = 0;
var_dump($r->enter($identity, [&$full]), $r->enter($identity, [&$zero]));
$held = [1, 2]; foreach ($held as &$v) {}
var_dump($r->enter($identity, [$held]));
/* judged as the value it crosses as */
function lone($v) { return [&$v]; }
foreach ([lone(new stdClass), lone(fopen('php://memory', 'r')), [lone([1, new stdClass])]] as $args) {
    try {
        $r->enter($identity, $args);
    } catch (Error $e) {
        echo $e->getMessage(), "\n";
    }
}
$self = [1]; $self[1] = &$self;
var_dump($r->enter(function ($x) { return $x; }, [$self]));
$r->close();
?>
--EXPECT--
bool(true)
bool(true)
bool(true)
bool(false)
array(2) {
  [0]=>
  int(1)
  [1]=>
  bool(true)
}
illegal variable (object) passed to brenvix at argument 1
illegal variable (resource) passed to brenvix at argument 1
illegal variable (object) passed to brenvix at argument 2
array(2) {
  [0]=>
  int(1)
  [1]=>
  bool(true)
}
