--TEST--
A job runs a fresh copy of the closure's function in the worker's request
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime();

echo "-- static variables start from the caller's values\n";
$counter = function () { static $n = 0; return ++$n; };
var_dump($counter(), $counter());
var_dump($r->enter($counter), $r->enter($counter), $counter());

echo "-- bound values are copies\n";
function make($list) { return function ($add) use ($list) { $list[] = $add; return $list; }; }
$append = make([1, 2]);
var_dump($r->enter($append, [3]), $append(4));

echo "-- try, catch and finally\n";
var_dump($r->enter(function () {
    $log = [];
    foreach ([1, 0, 2] as $d) {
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
}));

echo "-- variadics, defaults and return types\n";
var_dump($r->enter(function (int $a, string $b = 'default', int ...$rest): string {
    return "$a $b " . array_sum($rest);
}, [1, 'two', 3, 4]));
var_dump($r->enter(function (int $a, string $b = 'default'): string { return "$a $b"; }, [1]));
var_dump($r->enter(function ($a = PHP_INT_SIZE * 2, $b = [1, 'x' => E_USER_DEPRECATED]) { return [$a, $b]; }));
try {
    $r->enter(function (int $a): int { return $a; }, ['not a number']);
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}

echo "-- the copy is named for the runtime\n";
var_dump($r->enter(function () { return debug_backtrace()[0]['function']; }));
var_dump($r->enter(function () { return (new Exception)->getTrace()[0]['function'] ?? null; }));

echo "-- two jobs in a row, the second returns nothing\n";
var_dump($r->enter(function () { return 'first'; }), $r->enter(function () { }));

echo "-- the worker's request outlives each job\n";
$r->enter(function () { $GLOBALS['kept'] = ['job' => 1]; ini_set('precision', '5'); });
var_dump($r->enter(function ($one) { return [$GLOBALS['kept'], ini_get('precision'), (string) ($one / 3)]; }, [1]));
var_dump(ini_get('precision'), isset($GLOBALS['kept']));

echo "-- what a job keeps stays valid after the caller let go\n";
function keeper($counter) {
    return function ($arg, $nested) use ($counter) {
        static $s = 'static';
        $GLOBALS['arg'] = $arg; $GLOBALS['nested'] = $nested; $GLOBALS['static'] = $s;
        $GLOBALS['names'] = array_keys(get_defined_vars());
        $GLOBALS['literal'] = ['a' => ['b' => 'c']];
    };
}
$r->enter(keeper($counter), [str_repeat('a', 3), ['x' => ['y' => 'z']]]);
unset($counter);
gc_collect_cycles();
var_dump($r->enter(function () {
    gc_collect_cycles();
    return [$GLOBALS['arg'], $GLOBALS['nested'], $GLOBALS['static'], $GLOBALS['names'], $GLOBALS['literal']];
}));
$r->close();
?>
--EXPECT--
-- static variables start from the caller's values
int(1)
int(2)
int(3)
int(3)
int(3)
-- bound values are copies
array(3) {
  [0]=>
  int(1)
  [1]=>
  int(2)
  [2]=>
  int(3)
}
array(3) {
  [0]=>
  int(1)
  [1]=>
  int(2)
  [2]=>
  int(4)
}
-- try, catch and finally
array(6) {
  [0]=>
  int(10)
  [1]=>
  string(9) "finally 1"
  [2]=>
  string(9) "finally 0"
  [3]=>
  string(19) "DivisionByZeroError"
  [4]=>
  int(5)
  [5]=>
  string(9) "finally 2"
}
-- variadics, defaults and return types
string(7) "1 two 7"
string(9) "1 default"
array(2) {
  [0]=>
  int(16)
  [1]=>
  array(2) {
    [0]=>
    int(1)
    ["x"]=>
    int(16384)
  }
}
brenvix bailed out
-- the copy is named for the runtime
string(23) "\brenvix\Runtime::enter"
string(23) "\brenvix\Runtime::enter"
-- two jobs in a row, the second returns nothing
string(5) "first"
NULL
-- the worker's request outlives each job
array(3) {
  [0]=>
  array(1) {
    ["job"]=>
    int(1)
  }
  [1]=>
  string(1) "5"
  [2]=>
  string(7) "0.33333"
}
string(2) "14"
bool(false)
-- what a job keeps stays valid after the caller let go
array(5) {
  [0]=>
  string(3) "aaa"
  [1]=>
  array(1) {
    ["x"]=>
    array(1) {
      ["y"]=>
      string(1) "z"
    }
  }
  [2]=>
  string(6) "static"
  [3]=>
  array(4) {
    [0]=>
    string(3) "arg"
    [1]=>
    string(6) "nested"
    [2]=>
    string(7) "counter"
    [3]=>
    string(1) "s"
  }
  [4]=>
  array(1) {
    ["a"]=>
    array(1) {
      ["b"]=>
      string(1) "c"
    }
  }
}
