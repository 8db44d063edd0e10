--TEST--
A worker runs opcache's code of a closure in place where nothing in it depends on the owner's tables or on a function the worker has otherwise, and a copy of any other
--SKIPIF--
<?php
if (!function_exists('brenvix\debug\in_place')) die('skip debug builds tell where a job runs');
?>
--INI--
display_errors=1
error_reporting=-1
--FILE--
<?php
const ANSWER = 42;
class Folded { const SIZE = 3; }
/* declared as the script runs: no compiler knows it */
if (PHP_INT_SIZE) {
    class Box { const SIZE = 3; }
}
function helper($n) { return $n + 1; }
function bound_job($bound) {
    return function ($n) use ($bound) {
        return [\brenvix\debug\in_place(), $bound];
    };
}

/* the worker disables some of the functions the jobs call; putenv() is a
 * stand-in of the module's in every worker */
$r = new brenvix\Runtime(['disable_functions' => 'str_repeat,strlen,substr']);
$plain = new brenvix\Runtime();

/* name => [the job, whether it may run in place (null: either), the
 * runtime, the arguments] */
$cases = [
    'arithmetic and loops' => [function ($n) {
        $s = 0;
        for ($i = 0; $i < $n; $i++) { $s += $i % 3 ? $i : -$i; }
        $a = ['k' => $s];
        foreach ([1, 2] as $v) { $a[] = $v * 2.5; }
        return [\brenvix\debug\in_place(), $a, "s=$s", $n <=> 2, match ($n) { 4 => 'four', default => 'other' }];
    }, true, $r],
    'builtins it has' => [function ($n) {
        return [\brenvix\debug\in_place(), abs(-$n), implode(',', [$n, $n]), count([1, 2]), is_int($n), intdiv($n, 2)];
    }, true, $r],
    /* a call the job does not reach still makes it a copy */
    'a builtin it disabled' => [function ($n) {
        return [\brenvix\debug\in_place(), $n > 9 ? str_repeat('a', $n) : 'not called'];
    }, false, $r],
    'the same where enabled' => [function ($n) {
        return [\brenvix\debug\in_place(), $n > 9 ? 'not called' : str_repeat('a', $n)];
    }, true, $plain],
    'a compiled builtin it disabled' => [function ($n) {
        return [\brenvix\debug\in_place(), $n > 9 ? strlen("$n") : 'not called'];
    }, false, $r],
    'frameless call of one it disabled' => [function ($n) {
        return [\brenvix\debug\in_place(), $n > 9 ? \substr("x$n", 1) : 'not called'];
    }, false, $r],
    'a stand-in of the module' => [function ($n) {
        return [\brenvix\debug\in_place(), putenv("BRENVIX_IN_PLACE=$n")];
    }, false, $plain],
    'a user function' => [function ($n) {
        return [\brenvix\debug\in_place(), function_exists('helper') ? helper($n) : null];
    }, false, $plain],
    'a call by name' => [function ($n) {
        $f = 'abs';
        return [\brenvix\debug\in_place(), $f(-$n)];
    }, false, $plain],
    /* each job has the closure's variables as they are */
    'static variables' => [function ($n) {
        static $calls = 0;
        return [\brenvix\debug\in_place(), ++$calls];
    }, true, $plain],
    'bound variables' => [bound_job([7, 'seven']), true, $plain],
    'a static of a constant' => [function ($n) {
        if ($n > 9) {
            static $answer = ANSWER;
        }
        return [\brenvix\debug\in_place(), $n];
    }, false, $plain],
    'objects and methods' => [function ($n) {
        $o = new ArrayObject([$n]);
        return [\brenvix\debug\in_place(), $o->count()];
    }, false, $plain],
    'a constant' => [function ($n) {
        return [\brenvix\debug\in_place(), defined('ANSWER') ? ANSWER : null];
    }, false, $plain],
    'a class constant' => [function ($n) {
        return [\brenvix\debug\in_place(), class_exists('Box') ? Box::SIZE : null];
    }, false, $plain],
    'a class constant the optimizer folds' => [function ($n) {
        return [\brenvix\debug\in_place(), class_exists('Folded') ? Folded::SIZE : null];
    }, null, $plain],
    'a constant default' => [function ($n, $m = ANSWER) {
        return [\brenvix\debug\in_place(), $n];
    }, false, $plain, [4, 5]],
    /* the class of a catch is the worker's, found as it runs */
    'exceptions caught, finally' => [function ($n) {
        $log = [];
        try {
            try {
                return [\brenvix\debug\in_place(), intdiv($n, 0)];
            } finally {
                $log[] = 'finally';
            }
        } catch (NoSuchClass | DivisionByZeroError $e) {
            $log[] = 'division';
        }
        try {
            return match ($n) { 1 => 'one' };
        } catch (\UnhandledMatchError $e) {
            $log[] = 'no match';
            try { throw $e; } catch (Error $again) { $log[] = $again === $e; }
        }
        return [\brenvix\debug\in_place(), $log];
    }, true, $plain],
];

$cached = function_exists('opcache_get_status') && is_array(opcache_get_status(false));
foreach ($cases as $name => $case) {
    [$job, $inPlace, $runtime] = $case;
    $args = $case[3] ?? [4];
    $results = [];
    foreach ([0, 1] as $round) {
        try {
            $results[] = $runtime->enter($job, $args);
        } catch (Throwable $e) {
            $results[] = get_class($e) . ': ' . $e->getMessage();
        }
        try {
            $results[] = $runtime->run($job, $args)->value();
        } catch (Throwable $e) {
            $results[] = get_class($e) . ': ' . $e->getMessage();
        }
    }
    $where = [];
    foreach ($results as $result) {
        $where[] = is_array($result) ? $result[0] : null;
        if (is_array($result)) {
            $result[0] = '-';
        }
        if ($result !== (is_array($results[0]) ? array_replace($results[0], [0 => '-']) : $results[0])) {
            echo "$name: results differ: ", json_encode($results), "\n";
        }
    }
    $expected = $inPlace && $cached;
    if ($inPlace !== null && $where !== array_fill(0, 4, $expected)) {
        echo "$name: in place ", json_encode($where), ", expected ", json_encode($expected), "\n";
    }
    printf("%-38s %s\n", $name, json_encode(is_array($results[0]) ? array_slice($results[0], 1) : $results[0]));
}
$r->close();
$plain->close();
?>
--EXPECT--
arithmetic and loops                   [{"k":0,"0":2.5,"1":5},"s=0",1,"four"]
builtins it has                        [4,"4,4",2,true,2]
a builtin it disabled                  ["not called"]
the same where enabled                 ["aaaa"]
a compiled builtin it disabled         ["not called"]
frameless call of one it disabled      ["not called"]
a stand-in of the module               [true]
a user function                        [null]
a call by name                         [4]
static variables                       [1]
bound variables                        [[7,"seven"]]
a static of a constant                 [4]
objects and methods                    [1]
a constant                             [null]
a class constant                       [null]
a class constant the optimizer folds   [null]
a constant default                     [4]
exceptions caught, finally             [["finally","division","no match",true]]
