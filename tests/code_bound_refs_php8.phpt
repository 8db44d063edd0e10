--TEST--
An argument of a call the owner's compiler bound is fetched and passed as the worker's function of that name takes it, by value or by reference
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; code_bound_refs.phpt covers earlier engines'); ?>
--INI--
display_errors=1
--FILE--
<?php
/* Each owner function takes its parameters the other way from the worker's
 * function of the same name, which a job defines by eval. None returns a
 * constant, so opcache cannot inline it either. */
function one($x) { return 'owner ' . mt_rand(1, 1); }
function two(&$x) { return 'owner ' . mt_rand(1, 1); }
function three(&$x, $y) { return 'owner ' . mt_rand(1, 1); }
function four($x) { return 'owner ' . mt_rand(1, 1); }
function five($f, $x) { return 'owner ' . mt_rand(1, 1); }

$worker = <<<'CODE'
function one(&$x) { $x = [$x, 'set']; return 'worker'; }
function two($x) { $x = 'local'; return 'worker'; }
function three($x, &$y) { $y = [$y, 'set']; return func_get_args(); }
function four(&$x) { $x = 'set'; return 'worker'; }
function five($f, &$x) { $x = [$x, $f('abc')]; return 'worker'; }
class S { public static $v = 1; public $p = 1; public $q = ['k' => 1]; }
CODE;

/* [the job's argument, the job] */
$jobs = [
    'element by ref' => [['k' => 1], function ($b) { $r = one($b['k']); return [$r, $b]; }],
    'nested element by ref' => [['k' => ['j' => 1]], function ($b) { $r = one($b['k']['j']); return [$r, $b]; }],
    'new element by ref' => [[], function ($b) { $r = one($b['n']); return [$r, $b]; }],
    'property by ref' => [null, function () { $o = new S; $r = one($o->p); return [$r, $o->p]; }],
    'property element by ref' => [null, function () { $o = new S; $r = one($o->q['k']); return [$r, $o->q]; }],
    'static by ref' => [null, function () { $r = one(S::$v); return [$r, S::$v]; }],
    'named by ref' => [null, function () { $v = 1; $n = 'v'; $r = one($$n); return [$r, $v]; }],
    'element by value' => [['k' => 1], function ($b) { $r = two($b['k']); return [$r, $b]; }],
    'missing element by value' => [[], function ($b) { $r = @two($b['n']); return [$r, $b, error_get_last()['message'] ?? null]; }],
    'property by value' => [null, function () { $o = new S; $r = two($o->p); return [$r, $o->p]; }],
    'static by value' => [null, function () { $r = two(S::$v); return [$r, S::$v]; }],
    'mixed' => [['a' => 1, 'b' => 2], function ($b) { $r = three($b['a'], $b['b']); return [$r, $b]; }],
    'in loop' => [[0, 0, 0], function ($b) { for ($i = 0; $i < 3; $i++) { four($b[$i]); } return $b; }],
    'nested call' => [['k' => 1, 'j' => 2], function ($b) { $r = one($b[two($b['j']) === 'worker' ? 'k' : 'j']); return [$r, $b]; }],
    'failed fetch by ref' => ['str', function ($b) { try { return @one($b['a']['b']); } catch (Error $e) { return [get_class($e) . ': ' . $e->getMessage(), error_get_last()['message']]; } }],
    'failed fetch by value' => ['str', function ($b) { try { return @two($b[[]]); } catch (Error $e) { return get_class($e) . ': ' . $e->getMessage(); } }],
    'by name, out of order' => [['a' => 1, 'b' => 2], function ($b) { $r = three(y: $b['b'], x: $b['a']); return [$r, $b]; }],
    'by a name it lacks' => [['a' => 1], function ($b) { try { return three(z: $b['a']); } catch (Error $e) { return [get_class($e) . ': ' . $e->getMessage(), $b]; } }],
    'after a callable made by f(...)' => [['k' => 1], function ($b) { $r = five(strlen(...), $b['k']); return [$r, $b]; }],
];

$r = new brenvix\Runtime();
$r->enter(function ($code) { eval($code); }, [$worker]);
foreach ($jobs as $name => [$data, $job]) {
    /* an argument, which no optimizer can see into */
    $got = $r->enter($job, [$data]);
    echo "$name: ", json_encode($got), "\n";
}
$r->close();
?>
--EXPECTF--
element by ref: ["worker",{"k":[1,"set"]}]
nested element by ref: ["worker",{"k":{"j":[1,"set"]}}]
new element by ref: ["worker",{"n":[null,"set"]}]
property by ref: ["worker",[1,"set"]]
property element by ref: ["worker",{"k":[1,"set"]}]
static by ref: ["worker",[1,"set"]]
named by ref: ["worker",[1,"set"]]
element by value: ["worker",{"k":1}]
missing element by value: ["worker",[],"Undefined array key \"n\""]
property by value: ["worker",1]
static by value: ["worker",[1,"set"]]
mixed: [[1,[2,"set"]],{"a":1,"b":[2,"set"]}]
in loop: ["set","set","set"]
nested call: ["worker",{"k":[1,"set"],"j":2}]
failed fetch by ref: ["TypeError: Cannot access offset of type string on string","Undefined array key \"n\""]
failed fetch by value: "TypeError: Cannot access offset of type array on string"
by name, out of order: [[1,[2,"set"]],{"a":1,"b":[2,"set"]}]
by a name it lacks: ["Error: Unknown named parameter $z",{"a":1}]
after a callable made by f(...): ["worker",{"k":[1,3]}]
