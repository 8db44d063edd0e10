--TEST--
Functions the owner's compiler turned into instructions are disabled in a worker that disables them, as a call of them is
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; code_disabled_builtins_php8.phpt covers 8.0 and later'); ?>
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
    'is_null'            => function ($s) { return is_null($s) ? 'null' : 'not null'; },
    'in_array'           => function ($s) { return in_array($s, ['abc', 'def']); },
    'array_key_exists'   => function ($s, $a) { return array_key_exists(0, $a); },
    'get_class'          => function () { return get_class(new ArrayObject()); },
    'defined'            => function () { return defined('NOT_DEFINED_ANYWHERE'); },
    'still enabled'      => function ($s, $a) { return [is_string($s), is_int($s), strtoupper($s), array_slice($a, 1)]; },
    'in an expression'   => function ($s, $a) { return [strlen($s) + 1, count($a) . '!', gettype($s) === null]; },
];
foreach ($jobs as $name => $job) {
    echo "-- $name\n";
    echo json_encode($r->enter($job, ['abc', [1, 2]])), "\n";
}
echo "-- the owner keeps them\n";
$sliced = function () { return array_slice(func_get_args(), 1); };
echo json_encode([strlen('abc'), count([1]), is_array([]), $sliced(1, 2, 3)]), "\n";
?>
--EXPECTF--
-- strlen

Warning: strlen() has been disabled for security reasons in %s on line %d
null
-- strlen of a temp

Warning: strlen() has been disabled for security reasons in %s on line %d
null
-- undefined operand

Notice: Undefined variable: nothing in %s on line %d

Warning: strlen() has been disabled for security reasons in %s on line %d
null
-- count

Warning: count() has been disabled for security reasons in %s on line %d
null
-- sizeof
2
-- gettype

Warning: gettype() has been disabled for security reasons in %s on line %d
null
-- func_get_args

Warning: func_get_args() has been disabled for security reasons in %s on line %d
null
-- func_num_args

Warning: func_num_args() has been disabled for security reasons in %s on line %d
null
-- is_array

Warning: is_array() has been disabled for security reasons in %s on line %d
null
-- is_array in an if

Warning: is_array() has been disabled for security reasons in %s on line %d
"else"
-- is_null

Warning: is_null() has been disabled for security reasons in %s on line %d
"not null"
-- in_array

Warning: in_array() has been disabled for security reasons in %s on line %d
null
-- array_key_exists

Warning: array_key_exists() has been disabled for security reasons in %s on line %d
null
-- get_class

Warning: get_class() has been disabled for security reasons in %s on line %d
null
-- defined

Warning: defined() has been disabled for security reasons in %s on line %d
null
-- still enabled
[true,false,"ABC",[2]]
-- in an expression

Warning: strlen() has been disabled for security reasons in %s on line %d

Warning: count() has been disabled for security reasons in %s on line %d

Warning: gettype() has been disabled for security reasons in %s on line %d
[1,"!",true]
-- the owner keeps them
[3,1,true,[2,3]]
