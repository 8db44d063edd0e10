--TEST--
PHP 8 in a job: types that admit an object are refused, declarations of enums and readonly classes are refused, match, nullsafe, named arguments, first-class callables, fibers and attributes run in the worker, and enter() works in a fiber
--SKIPIF--
<?php if (PHP_VERSION_ID < 80200) die('skip 8.2 and later'); ?>
--INI--
display_errors=1
--FILE--
<?php
enum Suit: string { case Hearts = 'H'; }
/* none returns a constant, so opcache cannot inline it */
function pad($s, $width = 3, $fill = '-') { return 'owner ' . mt_rand(1, 1); }
function byref(&$x, $y = 1) { return 'owner ' . mt_rand(1, 1); }
final class Point { public function __construct(public readonly int $x) {} }

$r = new brenvix\Runtime();
$try = function (Closure $job, array $args = []) use ($r) {
    try {
        return json_encode($r->enter($job, $args));
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage();
    }
};

echo "-- types that admit an object\n";
$types = [
    'union with a class'   => function (int|ArrayObject $a) {},
    'intersection'         => function (int $a, Countable&Traversable $b) {},
    'nullable class'       => function (?ArrayObject $a) {},
    'object'               => function (object $a) {},
    'mixed'                => function (mixed $a) {},
    'callable'             => function (callable $a) {},
    'iterable'             => function (iterable $a) {},
    'variadic object'      => function (int $a, object ...$rest) {},
    'union return'         => function (): int|stdClass { return 1; },
    'mixed return'         => function (): mixed { return 1; },
    'scalar unions'        => function (int|string $a, ?float $b, int|false $c = false, array|null ...$rest): int|string|null { return $a; },
];
foreach ($types as $name => $job) {
    printf("%-20s %s\n", $name, $try($job, [1, 1.5]));
}

echo "-- declarations\n";
$declaring = [
    'enum'           => function () { enum Local { case A; } },
    'readonly class' => function () { readonly class LocalPoint { public function __construct(public int $x) {} } },
    'arrow function' => function () { return fn ($x) => $x; },
];
foreach ($declaring as $name => $job) {
    printf("%-15s %s\n", $name, $try($job));
}

echo "-- values of 8.x types\n";
printf("%-15s %s\n", 'enum case', $try(function ($a) { return $a; }, [Suit::Hearts]));
printf("%-15s %s\n", 'readonly', $try(function ($a) { return $a; }, [new Point(1)]));
printf("%-15s %s\n", "owner's enum", $try(function () { return Suit::Hearts->value; }));

echo "-- what a job may use\n";
$jobs = [
    'match'            => function ($n) {
        return [match (true) { $n < 0 => 'negative', $n === 0 => 'zero', default => 'positive' },
            match ($n) { 1, 2 => 'small', 3 => 'three', default => 'other' }];
    },
    'unhandled match'  => function ($n) {
        try {
            return match ($n) { 1 => 'one' };
        } catch (\UnhandledMatchError $e) {
            return $e->getMessage();
        }
    },
    'nullsafe'         => function ($n) {
        $none = null;
        $it = new ArrayIterator([1, 2, $n]);
        return [$none?->count(), $none?->a->b(), $it?->count()];
    },
    'named arguments'  => function ($n) {
        return [str_pad(string: 'a', length: 3, pad_type: STR_PAD_LEFT, pad_string: '-'),
            array_fill(count: 2, value: $n, start_index: 5),
            htmlspecialchars('<a>', double_encode: false)];
    },
    'first-class callables' => function ($n) {
        $length = strlen(...);
        $upper = strtoupper(...);
        return [$length('abc'), array_map($upper, ['a', 'b']), $upper instanceof Closure];
    },
    'callable as result' => function ($n) {
        return [strlen(...), $n];
    },
    'fibers'           => function ($n) {
        $fiber = new Fiber(Fiber::suspend(...));
        $first = $fiber->start($n);
        $fiber->resume($n * 2);
        $left = new Fiber(Fiber::suspend(...));
        $left->start('left suspended');
        return [$first, $fiber->isTerminated(), $fiber->getReturn(), $left->isSuspended()];
    },
    'attributes'       => #[Job(1)] function (#[\SensitiveParameter] $n) {
        return $n;
    },
];
foreach ($jobs as $name => $job) {
    printf("%-22s %s\n", $name, $try($job, [3]));
}
/* the owner's attributes stay the owner's */
echo count((new ReflectionFunction($jobs['attributes']))->getAttributes()), "\n";

echo "-- named arguments of calls the owner's compiler bound\n";
/* the worker's functions of these names order and take their parameters
 * otherwise */
$r->enter(function ($code) { eval($code); }, ['function pad($s, $fill = "*", $width = 5) { return str_pad($s, $width, $fill); }'
    . ' function byref($x, $y = 1) { $x = "changed"; return "worker $y"; }']);
echo $try(function ($v) { return [pad($v, fill: '+'), pad(width: 2, s: $v), pad($v)]; }, ['a']), "\n";
echo $try(function ($v) { $w = $v; return [byref($w, y: 2), byref(y: 3, x: $w), $w]; }, ['a']), "\n";
echo $try(function ($v) { try { return pad($v, nosuch: 1); } catch (Error $e) { return $e->getMessage(); } }, ['a']), "\n";

echo "-- arguments stay positional\n";
echo $try(function (...$a) { return $a; }, ['x' => 1, 'y' => 2]), "\n";
echo $try(function ($y, $x) { return "$x $y"; }, ['x' => 'x', 'y' => 'y']), "\n";

echo "-- enter() in a fiber of the owner\n";
$fiber = new Fiber(function () use ($r) {
    $value = $r->enter(function () { return 6 * 7; });
    $next = Fiber::suspend($value);
    return $r->enter(function ($a) { return $a + 1; }, [$next]);
});
var_dump($fiber->start());
$fiber->resume(9);
var_dump($fiber->getReturn());
$r->close();
echo "done\n";
?>
--EXPECTF--
-- types that admit an object
union with a class   Error: illegal type (object) accepted by brenvix at argument 1
intersection         Error: illegal type (object) accepted by brenvix at argument 2
nullable class       Error: illegal type (object) accepted by brenvix at argument 1
object               Error: illegal type (object) accepted by brenvix at argument 1
mixed                Error: illegal type (object) accepted by brenvix at argument 1
callable             Error: illegal type (object) accepted by brenvix at argument 1
iterable             Error: illegal type (object) accepted by brenvix at argument 1
variadic object      Error: illegal type (object) accepted by brenvix at argument 2
union return         Error: illegal type (object) returned by brenvix
mixed return         Error: illegal type (object) returned by brenvix
scalar unions        1
-- declarations
enum            Error: illegal instruction (class) on line 0 of entry point
readonly class  Error: illegal instruction (class) on line 0 of entry point
arrow function  Error: illegal instruction (function) on line 0 of entry point
-- values of 8.x types
enum case       Error: illegal variable (object) passed to brenvix at argument 1
readonly        Error: illegal variable (object) passed to brenvix at argument 1

Fatal error: Uncaught Error: Class "Suit" not found in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter()
#1 {main}
  thrown in %s on line %d
owner's enum    brenvix\Exception: brenvix bailed out
-- what a job may use
match                  ["positive","three"]
unhandled match        "Unhandled match case 3"
nullsafe               [null,null,3]
named arguments        ["--a",{"5":3,"6":3},"&lt;a&gt;"]
first-class callables  [3,["A","B"],true]
callable as result     [true,3]
fibers                 [3,true,6,true]
attributes             3
1
-- named arguments of calls the owner's compiler bound
["a++++","a*","a****"]
["worker 2","worker 3","a"]
"Unknown named parameter $nosuch"
-- arguments stay positional
[1,2]
"y x"
-- enter() in a fiber of the owner
int(42)
int(10)
done
