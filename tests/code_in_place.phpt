--TEST--
A worker runs opcache's code of a closure in place where nothing in it depends on the owner's tables or on a function the worker has otherwise, and a copy of any other
--SKIPIF--
<?php
if (!function_exists('brenvix\debug\in_place_runs')) die('skip debug builds count the jobs run in place');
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
        return [$bound];
    };
}

/* the worker disables some of the functions the jobs call; putenv() is a
 * stand-in of the module's in every worker */
$r = new brenvix\Runtime(['disable_functions' => 'str_repeat,strlen,substr']);
$plain = new brenvix\Runtime();

/* name => [the job, whether it may run in place (null: either), the
 * runtime, the arguments]. Before 8.3 the JIT's code of a bound call of an
 * internal function holds the compiling thread's record of it: such calls
 * copy there. */
$calls = PHP_VERSION_ID >= 80300;
$cases = [
    'arithmetic and loops' => [function ($n) {
        $s = 0;
        for ($i = 0; $i < $n; $i++) { $s += $i % 3 ? $i : -$i; }
        $a = ['k' => $s];
        foreach ([1, 2] as $v) { $a[] = $v * 2.5; }
        return [$a, "s=$s", $n <=> 2, match ($n) { 4 => 'four', default => 'other' }];
    }, true, $plain],
    /* a worker that disables functions compiles its files itself, without
     * opcache: nothing of opcache's runs in it */
    'in a worker that disables any' => [function ($n) {
        return [$n * 2];
    }, false, $r],
    'builtins it has' => [function ($n) {
        return [abs(-$n), implode(',', [$n, $n]), count([1, 2]), is_int($n), intdiv($n, 2)];
    }, $calls, $plain],
    'compiled builtins it has' => [function ($n) {
        return [count([1, $n]), is_int($n), strlen("$n$n"), array_key_exists($n, [4 => 1])];
    }, true, $plain],
    /* a call the job does not reach still makes it a copy */
    'a builtin it disabled' => [function ($n) {
        return [$n > 9 ? str_repeat('a', $n) : 'not called'];
    }, false, $r],
    'the same where enabled' => [function ($n) {
        return [$n > 9 ? 'not called' : str_repeat('a', $n)];
    }, $calls, $plain],
    'a compiled builtin it disabled' => [function ($n) {
        return [$n > 9 ? strlen("$n") : 'not called'];
    }, false, $r],
    'frameless call of one it disabled' => [function ($n) {
        return [$n > 9 ? \substr("x$n", 1) : 'not called'];
    }, false, $r],
    'a stand-in of the module' => [function ($n) {
        return [putenv("BRENVIX_IN_PLACE=$n")];
    }, false, $plain],
    'a user function' => [function ($n) {
        return [function_exists('helper') ? helper($n) : null];
    }, false, $plain],
    'a call by name' => [function ($n) {
        $f = 'abs';
        return [$f(-$n)];
    }, false, $plain],
    /* each job has the closure's variables as they are */
    'static variables' => [function ($n) {
        static $calls = 0;
        return [++$calls];
    }, true, $plain],
    'bound variables' => [bound_job([7, 'seven']), true, $plain],
    'a static of a constant' => [function ($n) {
        if ($n > 9) {
            static $answer = ANSWER;
        }
        return [$n];
    }, false, $plain],
    'objects and methods' => [function ($n) {
        $o = new ArrayObject([$n]);
        return [$o->count()];
    }, false, $plain],
    'a constant' => [function ($n) {
        return [defined('ANSWER') ? ANSWER : null];
    }, false, $plain],
    'a class constant' => [function ($n) {
        return [class_exists('Box') ? Box::SIZE : null];
    }, false, $plain],
    'a class constant the optimizer folds' => [function ($n) {
        return [class_exists('Folded') ? Folded::SIZE : null];
    }, null, $plain],
    'a constant default' => [function ($n, $m = ANSWER) {
        return [$n];
    }, false, $plain, [4, 5]],
    /* the class of a catch is the worker's, found as it runs */
    'exceptions caught, finally' => [function ($n) {
        $log = [];
        try {
            try {
                return [intdiv($n, 0)];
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
        return [$log];
    }, $calls, $plain],
];

$cached = function_exists('opcache_get_status') && is_array(opcache_get_status(false));
foreach ($cases as $name => $case) {
    [$job, $inPlace, $runtime] = $case;
    $args = $case[3] ?? [4];
    $results = $where = [];
    /* twice each way: the second job of a code finds it kept */
    foreach (['enter', 'run', 'enter', 'run'] as $way) {
        $before = brenvix\debug\in_place_runs();
        $results[] = $way === 'enter' ? $runtime->enter($job, $args) : $runtime->run($job, $args)->value();
        $where[] = brenvix\debug\in_place_runs() - $before;
    }
    if (count(array_unique(array_map('json_encode', $results))) !== 1) {
        echo "$name: results differ: ", json_encode($results), "\n";
    }
    $expected = (int) ($inPlace && $cached);
    if ($inPlace !== null && $where !== array_fill(0, 4, $expected)) {
        echo "$name: run in place ", json_encode($where), ", expected ", $expected, " each\n";
    }
    printf("%-38s %s\n", $name, json_encode($results[0]));
}
$r->close();
$plain->close();
?>
--EXPECT--
arithmetic and loops                   [{"k":0,"0":2.5,"1":5},"s=0",1,"four"]
in a worker that disables any          [8]
builtins it has                        [4,"4,4",2,true,2]
compiled builtins it has               [2,true,2,true]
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
