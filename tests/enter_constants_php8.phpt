--TEST--
Constants in parameter defaults and static initialisers are resolved in the worker
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; enter_constants.phpt covers earlier engines'); ?>
--INI--
display_errors=1
--FILE--
<?php
$r = new brenvix\Runtime();

$counted = function () { static $n = PHP_INT_SIZE; return ++$n; };
$counted();
$counted();

$cases = [
    'default array'       => [function ($c = [E_ALL => 'k', 'v' => PHP_EOL]) { return $c; },
                              [E_ALL => 'k', 'v' => "\n"]],
    'static product'      => [function () { static $a = PHP_INT_SIZE * 2; return $a; }, 16],
    'class constant'      => [function ($f = ArrayObject::STD_PROP_LIST) { return $f; }, 1],
    'static, class keys'  => [function () { static $s = [ArrayObject::ARRAY_AS_PROPS => E_NOTICE, 'eol' => PHP_EOL . '!']; return $s; },
                              [2 => 8, 'eol' => "\n!"]],
    'operators'           => [function ($mask = E_ALL & ~E_NOTICE, $big = M_PI > 3, $s = 'v' . PHP_INT_SIZE) { return [$mask, $big, $s]; },
                              [E_ALL & ~E_NOTICE, true, 'v8']],
    'nested'              => [function ($d = ['a' => ['b' => [PHP_INT_MAX, -PHP_INT_SIZE]]]) { return $d; },
                              ['a' => ['b' => [PHP_INT_MAX, -8]]]],
    'null and empty'      => [function ($a = null, $b = [], $c = [[]], $d = NULL) { return [$a, $b, $c, $d]; },
                              [null, [], [[]], null]],
    'argument given'      => [function ($v = PHP_EOL) { return $v; }, 'given', ['given']],
    'static, owner ran it' => [$counted, 11],
];
foreach ($cases as $name => $case) {
    list($job, $expected) = $case;
    $args = isset($case[2]) ? $case[2] : [];
    $seen = [];
    foreach ([1, 2] as $round) {
        try {
            $result = $r->enter($job, $args);
            $seen[] = $result === $expected ? 'same' : 'DIFFERENT: ' . var_export($result, true);
        } catch (brenvix\Exception $e) {
            $seen[] = $e->getMessage();
        }
    }
    printf("%-20s %s\n", $name, implode(', ', $seen));
}

echo "-- the worker's own constants\n";
/* defined in the owner and, with another value, by a job in the worker */
define('LIMIT', 5);
$r->enter(function () { define('LIMIT', 7); });
$limit = function ($v = LIMIT) { static $s = [LIMIT]; return [$v, $s]; };
var_dump($r->enter($limit) === [7, [7]], $limit() === [5, [5]]);

echo "-- a constant only the owner has\n";
define('OWNER_ONLY', 3);
/* an undefined constant throws, named with or without its namespace */
$jobs = [
    'unqualified default' => function ($v = OWNER_ONLY) { return $v; },
    'qualified default' => function ($v = \OWNER_ONLY) { return $v; },
    'qualified static'  => function () { static $s = [\OWNER_ONLY]; return $s; },
];
foreach ($jobs as $name => $job) {
    try {
        var_dump($r->enter($job));
    } catch (brenvix\Exception $e) {
        echo "$name: ", $e->getMessage(), "\n";
    }
}
var_dump($r->enter(function () { return defined('OWNER_ONLY'); }));

echo "-- the owner's closures are unchanged\n";
foreach ($cases as $name => $case) {
    list($job, $expected) = $case;
    $args = isset($case[2]) ? $case[2] : [];
    if ($name === 'static, owner ran it') {
        $expected = 11;      /* its third call in the owner */
    }
    printf("%-20s %s\n", $name, $job(...$args) === $expected ? 'same' : 'DIFFERENT');
}
var_dump($jobs['unqualified default'](), $jobs['qualified default'](), $jobs['qualified static']());
$r->close();
?>
--EXPECTF--
default array        same, same
static product       same, same
class constant       same, same
static, class keys   same, same
operators            same, same
nested               same, same
null and empty       same, same
argument given       same, same
static, owner ran it same, same
-- the worker's own constants
bool(true)
bool(true)
-- a constant only the owner has

Fatal error: Uncaught Error: Undefined constant "OWNER_ONLY" in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter()
#1 {main}
  thrown in %s on line %d
unqualified default: brenvix bailed out

Fatal error: Uncaught Error: Undefined constant "OWNER_ONLY" in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter()
#1 {main}
  thrown in %s on line %d
qualified default: brenvix bailed out

Fatal error: Uncaught Error: Undefined constant "OWNER_ONLY" in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter()
#1 {main}
  thrown in %s on line %d
qualified static: brenvix bailed out
bool(false)
-- the owner's closures are unchanged
default array        same
static product       same
class constant       same
static, class keys   same
operators            same
nested               same
null and empty       same
argument given       same
static, owner ran it same
int(3)
int(3)
array(1) {
  [0]=>
  int(3)
}
