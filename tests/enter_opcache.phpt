--TEST--
Closures compiled and cached by opcache cross, run and are refused as without it
--SKIPIF--
<?php
$status = function_exists('opcache_get_status') ? opcache_get_status(false) : false;
if (!$status || !$status['opcache_enabled']) die('skip opcache is not loaded and enabled');
?>
--INI--
opcache.protect_memory=1
opcache.file_update_protection=0
display_errors=1
--FILE--
<?php
/* this file, and what it includes, live in opcache's shared memory, which
 * is read-only outside opcache's own writes */
$file = tempnam(sys_get_temp_dir(), 'brenvix-opcache-');
file_put_contents($file, <<<'PHP'
<?php
if (!function_exists('from_file')) {
    function from_file($x) { static $calls = 0; return [$x, ++$calls, ['k' => 'v', 'list' => [1, 2]]]; }
}
return from_file('included');
PHP
);

function make($list) {
    return function ($add) use ($list) { $list[] = $add; return $list; };
}

$counter = function () { static $n = 0; return ++$n; };
$counter();
$counter();

$cases = [
    'static'           => [$counter, 3],
    'static array'     => [function () { static $log = ['start']; $log[] = 'job'; return $log; }, ['start', 'job']],
    'bound value'      => [make([1, 2]), [1, 2, 3], [3]],
    'literal array'    => [function () { return ['a' => [1, 2.5, 'x'], 'b' => null, 7 => true, 'c' => []]; },
                           ['a' => [1, 2.5, 'x'], 'b' => null, 7 => true, 'c' => []]],
    'literal changed'  => [function () { $a = [1, 2, 3]; $a[] = 4; $a['k'] = 'v'; unset($a[0]); return $a; },
                           [1 => 2, 2 => 3, 3 => 4, 'k' => 'v']],
    'argument changed' => [function (array $a) { $a['x'][] = 1; return $a; }, ['x' => [0, 1]], [['x' => [0]]]],
    'default constants' => [function ($c = [E_ALL => 'k', 'v' => PHP_EOL], $m = PHP_INT_SIZE * 2) { return [$c, $m]; },
                           [[E_ALL => 'k', 'v' => "\n"], 16]],
    'static constants' => [function () { static $s = [PHP_INT_SIZE => PHP_EOL, 'c' => ArrayObject::ARRAY_AS_PROPS]; return $s; },
                           [8 => "\n", 'c' => 2]],
    'strings'          => [function ($s) { return [strtoupper($s), $s . '-' . str_repeat('=', 3), 'literal']; },
                           ['ABC', 'abc-===', 'literal'], ['abc']],
    'try and catch'    => [function () {
        $log = [];
        foreach ([1, 0] as $d) {
            try {
                try {
                    $log[] = intdiv(10, $d);
                } finally {
                    $log[] = "finally $d";
                }
            } catch (DivisionByZeroError $e) {
                $log[] = get_class($e);
            }
        }
        return $log;
    }, [10, 'finally 1', 'finally 0', 'DivisionByZeroError']],
];

$r = new brenvix\Runtime();
foreach ($cases as $name => $case) {
    list($job, $expected) = $case;
    $args = isset($case[2]) ? $case[2] : [];
    $seen = [];
    foreach ([1, 2] as $round) {
        try {
            $result = $r->enter($job, $args);
            $seen[] = $result === $expected ? 'same' : 'DIFFERENT: ' . json_encode($result);
        } catch (Throwable $e) {
            $seen[] = get_class($e) . ': ' . $e->getMessage();
        }
    }
    printf("%-17s %s\n", $name, implode(', ', $seen));
}

echo "-- a file the worker includes\n";
$include = function ($file) { return include $file; };
$included = ['k' => 'v', 'list' => [1, 2]];
var_dump($r->enter($include, [$file]) === ['included', 1, $included]);
var_dump($r->enter($include, [$file]) === ['included', 2, $included]);
/* opcache_is_script_cached() of 7.1 writes into the protected memory */
$scripts = opcache_get_status(true)['scripts'];
var_dump(isset($scripts[realpath(__FILE__)]), isset($scripts[realpath($file)]));

echo "-- refused as elsewhere\n";
$refused = [
    'function'         => [function () { function inner() {} }],
    'closure'          => [function () { return function () {}; }],
    'yield'            => [function () { yield 1; }],
    'object parameter' => [function (ArrayObject $o) {}],
    'object argument'  => [function ($x) {}, [new stdClass]],
];
foreach ($refused as $name => $case) {
    try {
        $r->enter(...$case);
        echo "$name: accepted\n";
    } catch (Error $e) {
        echo "$name: ", $e->getMessage(), "\n";
    }
}
try {
    $r->enter(function () { exit; });
} catch (brenvix\Exception $e) {
    echo "exit: ", $e->getMessage(), "\n";
}
var_dump($r->enter($cases['literal array'][0]) === $cases['literal array'][1]);
$r->close();

echo "-- the owner runs them as before\n";
foreach ($cases as $name => $case) {
    list($job, $expected) = $case;
    $args = isset($case[2]) ? $case[2] : [];
    printf("%-17s %s\n", $name, $job(...$args) === $expected ? 'same' : 'DIFFERENT');
}
var_dump($include($file) === ['included', 1, $included]);
unlink($file);
?>
--EXPECT--
static            same, same
static array      same, same
bound value       same, same
literal array     same, same
literal changed   same, same
argument changed  same, same
default constants same, same
static constants  same, same
strings           same, same
try and catch     same, same
-- a file the worker includes
bool(true)
bool(true)
bool(true)
bool(true)
-- refused as elsewhere
function: illegal instruction (function) on line 0 of entry point
closure: illegal instruction (function) on line 0 of entry point
yield: illegal instruction (yield) on line 0 of entry point
object parameter: illegal type (object) accepted by brenvix at argument 1
object argument: illegal variable (object) passed to brenvix at argument 1
exit: brenvix bailed out
bool(true)
-- the owner runs them as before
static            same
static array      same
bound value       same
literal array     same
literal changed   same
argument changed  same
default constants same
static constants  same
strings           same
try and catch     same
bool(true)
