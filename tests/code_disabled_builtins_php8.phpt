--TEST--
Functions the owner's compiler turned into instructions are gone in a worker that disables them, as a call of them is
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; code_disabled_builtins.phpt covers earlier engines'); ?>
--INI--
display_errors=1
error_reporting=-1
--FILE--
<?php
$disabled = 'strlen,count,gettype,func_get_args,func_num_args,is_array,is_null,in_array,array_key_exists,get_class,defined';
$r = new brenvix\Runtime(['disable_functions' => $disabled]);

/* arguments come in as arguments, so no compiler can fold them */
$jobs = [
    'strlen'             => function ($s) { return strlen($s); },
    'strlen of a temp'   => function ($s) { return strlen($s . str_repeat('x', 100)); },
    'undefined operand'  => function () { return strlen($nothing); },
    'count'              => function ($s, $a) { return count($a); },
    'sizeof'             => function ($s, $a) { return sizeof($a); },
    'gettype'            => function ($s) { return gettype($s); },
    'func_get_args'      => function () { return func_get_args(); },
    'func_num_args'      => function () { return func_num_args(); },
    'is_array'           => function ($s, $a) { return is_array($a); },
    'is_array in an if'  => function ($s, $a) { if (is_array($a)) { return 'then'; } return 'else'; },
    /* 8.0 compiles is_null($s) as it compiles $s === null, which a worker
     * that disables is_null must not refuse: is_null runs */
    'is_null'            => function ($s) { return is_null($s) ? 'null' : 'not null'; },
    '=== null'           => function ($s, $a) { return [$s === null, $a !== null]; },
    'in_array'           => function ($s) { return in_array($s, ['abc', 'def']); },
    'array_key_exists'   => function ($s, $a) { return array_key_exists(0, $a); },
    'get_class'          => function () { return get_class(new ArrayObject()); },
    'defined'            => function () { return defined('NOT_DEFINED_ANYWHERE'); },
    'still enabled'      => function ($s, $a) { return [is_string($s), is_int($s), strtoupper($s), array_slice($a, 1)]; },
    'in an expression'   => function ($s, $a) { return [strlen($s) + 1, count($a) . '!', gettype($s) === null]; },
];
/* a disabled function is gone: its call throws, and uncaught, fails the job */
foreach ($jobs as $name => $job) {
    echo "-- $name\n";
    try {
        echo json_encode($r->enter($job, ['abc', [1, 2]])), "\n";
    } catch (brenvix\Exception $e) {
        echo $e->getMessage(), "\n";
    }
}
echo "-- the owner keeps them\n";
$sliced = function () { return array_slice(func_get_args(), 1); };
echo json_encode([strlen('abc'), count([1]), is_array([]), $sliced(1, 2, 3)]), "\n";
?>
--EXPECTF--
-- strlen

Fatal error: Uncaught Error: Call to undefined function strlen() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- strlen of a temp

Fatal error: Uncaught Error: Call to undefined function strlen() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- undefined operand

Fatal error: Uncaught Error: Call to undefined function strlen() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- count

Fatal error: Uncaught Error: Call to undefined function count() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- sizeof
2
-- gettype

Fatal error: Uncaught Error: Call to undefined function gettype() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- func_get_args

Fatal error: Uncaught Error: Call to undefined function func_get_args() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- func_num_args

Fatal error: Uncaught Error: Call to undefined function func_num_args() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- is_array

Fatal error: Uncaught Error: Call to undefined function is_array() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- is_array in an if

Fatal error: Uncaught Error: Call to undefined function is_array() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- is_null
"not null"
-- === null
[false,true]
-- in_array

Fatal error: Uncaught Error: Call to undefined function in_array() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- array_key_exists

Fatal error: Uncaught Error: Call to undefined function array_key_exists() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- get_class

Fatal error: Uncaught Error: Call to undefined function get_class() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- defined

Fatal error: Uncaught Error: Call to undefined function defined() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- still enabled
[true,false,"ABC",[2]]
-- in an expression

Fatal error: Uncaught Error: Call to undefined function strlen() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter('abc', Array)
#1 {main}
  thrown in %s on line %d
brenvix bailed out
-- the owner keeps them
[3,1,true,[2,3]]
