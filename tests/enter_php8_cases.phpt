--TEST--
PHP 8 in a job, more cases: types of 8.1 and 8.2, enums and readonly objects of the worker, first-class callables as entries and in jobs, failures inside fibers, named arguments the job spreads, objects made by parameter defaults, arguments of refused functions
--SKIPIF--
<?php if (PHP_VERSION_ID < 80200) die('skip 8.2 and later'); ?>
--INI--
display_errors=0
--FILE--
<?php
enum Light { case Red; }
function owner_only($s) { return "owner_only($s) " . mt_rand(1, 1); }
class Maker {
    public static function jobs() {
        return [
            'self parameter' => static function (self $a) {},
            'static return'  => static function (): static { return new static; },
            'self return'    => static function (): ?self { return null; },
        ];
    }
}

$r = new brenvix\Runtime(['memory_limit' => '16M']);
$try = function ($job, array $args = []) use ($r) {
    try {
        return json_encode($r->enter($job, $args));
    } catch (Throwable $e) {
        $previous = $e->getPrevious();
        return get_class($e) . ': ' . $e->getMessage()
            . ($previous ? ' <- ' . get_class($previous) . ': ' . $previous->getMessage() : '');
    }
};

echo "-- types\n";
$types = Maker::jobs() + [
    'DNF with null'       => function ((Countable&Traversable)|null $a) {},
    'DNF in a union'      => function (int|(Countable&ArrayAccess) $a) {},
    'nullable interface'  => function (?Countable $a) {},
    'iterable return'     => function (): iterable { return []; },
    'by reference union'  => function (int|string &$a) {},
    'never'               => function (): never { throw new LogicException('never returns'); },
    'true, false, null'   => function (true $a, false $b = false, ?int $c = null): null { return null; },
    'void'                => function (int|float $a): void {},
    'scalar DNF-free'     => function (int|string|null $a, bool|float ...$rest): array|string|int { return [$a]; },
];
foreach ($types as $name => $job) {
    printf("%-20s %s\n", $name, $try($job, [true, false]));
}

echo "-- declarations\n";
$declaring = [
    'interface'       => function () { interface LocalFace {} },
    'trait'           => function () { trait LocalTrait {} },
    'backed enum'     => function () { enum LocalMode: int { case A = 1; } },
    'anonymous class' => function () { return new class { public readonly int $x; }; },
    'nested closure'  => function () { return array_map(static fn ($x) => $x, [1]); },
];
foreach ($declaring as $name => $job) {
    printf("%-16s %s\n", $name, $try($job));
}

echo "-- the worker's enums and readonly objects\n";
/* classes of the worker's own (until a job bails out), which a job may use */
$r->enter(function ($code) { eval($code); }, ['
    enum Mode: string { case On = "on"; case Off = "off"; }
    final class Pair { public function __construct(public readonly int $left, public readonly int $right) {} }
    readonly class Frozen { public function __construct(public array $items) {} }
']);
$values = [
    'enum case value'   => function () { return [Mode::On->value, Mode::from('off')->name, count(Mode::cases())]; },
    'enum case result'  => function () { return Mode::On; },
    'enum in an array'  => function () { return ['mode' => Mode::Off, 'n' => 1]; },
    'readonly result'   => function () { return [new Pair(1, 2), new Frozen([3])]; },
    'readonly write'    => function () {
        $pair = new Pair(1, 2);
        try {
            $pair->left = 5;
        } catch (Error $e) {
            return [$e->getMessage(), $pair->left];
        }
    },
    'readonly clone'    => function () { $f = new Frozen([1, 2]); $g = clone $f; return $g->items; },
    'match on a case'   => function () {
        return [match (Mode::tryFrom('on')) { Mode::On => 'on', Mode::Off => 'off', null => 'none' },
            match (Mode::tryFrom('neither')) { Mode::On, Mode::Off => 'a case', null => 'none' }];
    },
];
foreach ($values as $name => $job) {
    printf("%-18s %s\n", $name, $try($job));
}
printf("%-18s %s\n", 'case in an argument', $try(function ($a, $b) { return $a; }, [1, ['light' => Light::Red]]));

echo "-- first-class callables\n";
$callables = [
    'internal entry'     => strlen(...),
    'owner function'     => owner_only(...),
    'fromCallable'       => Closure::fromCallable('owner_only'),
    'internal method'    => Closure::fromCallable([new ArrayObject([1]), 'count']),
];
foreach ($callables as $name => $job) {
    printf("%-20s %s\n", $name, $try($job, ['x']));
}
$jobs = [
    'method callable'      => function () { $count = (new ArrayObject([1, 2]))->count(...); return $count(); },
    'static callable'      => function () { $make = DateTimeImmutable::createFromFormat(...); return $make('Y-m-d', '2024-02-29')->format('D'); },
    'owner-only function'  => function () {
        try {
            return owner_only(...);
        } catch (Error $e) {
            return $e->getMessage();
        }
    },
    'worker function'      => function () { $f = brenvix_worker_helper(...); return [$f(2), $f(...)(3)]; },
    'callable in a result' => function () { return ['f' => trim(...), 'n' => 1]; },
];
$r->enter(function ($code) { eval($code); }, ['function brenvix_worker_helper($n) { return $n * 10; }']);
foreach ($jobs as $name => $job) {
    printf("%-20s %s\n", $name, $try($job));
}

echo "-- fibers that fail\n";
$fibers = [
    /* a closure of the job's own would be refused: the fibers' functions are made by eval() */
    'uncaught in a fiber' => function () {
        $fiber = new Fiber(eval('return fn () => throw new RuntimeException("from the fiber");'));
        $fiber->start();
    },
    'caught from a fiber' => function () {
        $fiber = new Fiber(eval('return function () { Fiber::suspend(1); throw new RuntimeException("resumed"); };'));
        $fiber->start();
        try {
            $fiber->resume();
        } catch (RuntimeException $e) {
            return [$e->getMessage(), $fiber->isTerminated()];
        }
    },
    'exit in a fiber'     => function () { (new Fiber(eval('return function () { exit(4); };')))->start(); },
    'memory in a fiber'   => function () { (new Fiber('str_repeat'))->start('x', 64 << 20); },
    'suspend outside'     => function () {
        try {
            Fiber::suspend();
        } catch (FiberError $e) {
            return $e->getMessage();
        }
    },
    'fiber as a result'   => function () { $f = new Fiber(Fiber::suspend(...)); $f->start(1); return [$f, $f->isSuspended()]; },
    'next job'            => function () { $f = new Fiber('max'); $f->start(3, 7); return $f->getReturn(); },
];
foreach ($fibers as $name => $job) {
    printf("%-20s %s\n", $name, $try($job));
}

echo "-- a failing job in a fiber of the owner\n";
$fiber = new Fiber(function () use ($try) {
    $first = $try(function () { throw new DomainException('in the worker'); });
    Fiber::suspend($first);
    return $try(function () { $f = new Fiber(Fiber::suspend(...)); return $f->start(21) * 2; });
});
echo $fiber->start(), "\n";
$fiber->resume();
echo $fiber->getReturn(), "\n";

echo "-- named arguments the job spreads, and defaults that make objects\n";
$named = [
    'spread with names'     => function () { return str_pad(...['string' => 'x', 'length' => 3, 'pad_string' => '*']); },
    'call_user_func_array'  => function () { return call_user_func_array('str_pad', ['length' => 4, 'string' => 'y', 'pad_type' => STR_PAD_LEFT]); },
    'unknown name'          => function () {
        try {
            return str_pad(...['string' => 'x', 'width' => 3]);
        } catch (Error $e) {
            return $e->getMessage();
        }
    },
    'new in a default'      => function ($a, $list = new ArrayObject([1, 2, 3])) { return [$a, count($list)]; },
];
foreach ($named as $name => $job) {
    printf("%-22s %s\n", $name, $try($job, ['string' => 'a']));
}

echo "-- a refused function checks its arguments first\n";
$refused = [
    'no argument'    => function () { return dl(); },
    'wrong type'     => function () { return dl([]); },
    'too many'       => function () { return dl('a.so', 'b'); },
    'int, coerced'   => function () { return [@dl(1), error_get_last()['message']]; },
    'right argument' => function () { return [@dl('sockets.so'), error_get_last()['message']]; },
];
foreach ($refused as $name => $job) {
    printf("%-15s %s\n", $name, $try($job));
}
$r->close();
echo "done\n";
?>
--EXPECTF--
-- types
self parameter       Error: illegal type (object) accepted by brenvix at argument 1
static return        Error: illegal type (object) returned by brenvix
self return          Error: illegal type (object) returned by brenvix
DNF with null        Error: illegal type (object) accepted by brenvix at argument 1
DNF in a union       Error: illegal type (object) accepted by brenvix at argument 1
nullable interface   Error: illegal type (object) accepted by brenvix at argument 1
iterable return      Error: illegal type (object) returned by brenvix
by reference union   Error: illegal variable (reference) accepted by to brenvix at argument 1
never                brenvix\Exception: brenvix bailed out <- LogicException: never returns
true, false, null    null
void                 null
scalar DNF-free      [1]
-- declarations
interface        Error: illegal instruction (class) on line 0 of entry point
trait            Error: illegal instruction (class) on line 0 of entry point
backed enum      Error: illegal instruction (class) on line 0 of entry point
anonymous class  Error: illegal instruction (new class) on line 0 of entry point
nested closure   Error: illegal instruction (function) on line 0 of entry point
-- the worker's enums and readonly objects
enum case value    ["on","Off",2]
enum case result   true
enum in an array   {"mode":true,"n":1}
readonly result    [true,true]
readonly write     ["Cannot modify readonly property Pair::$left",1]
readonly clone     [1,2]
match on a case    ["on","none"]
case in an argument Error: illegal variable (object) passed to brenvix at argument 2
-- first-class callables
internal entry       Error: illegal entry point (internal function) passed to brenvix
owner function       "owner_only(x) 1"
fromCallable         "owner_only(x) 1"
internal method      Error: illegal entry point (internal function) passed to brenvix
method callable      2
static callable      "Thu"
owner-only function  "Call to undefined function owner_only()"
worker function      [20,30]
callable in a result {"f":true,"n":1}
-- fibers that fail
uncaught in a fiber  brenvix\Exception: brenvix bailed out <- RuntimeException: from the fiber
caught from a fiber  ["resumed",true]
exit in a fiber      brenvix\Exception: brenvix bailed out <- brenvix\Exception: exit(4)
memory in a fiber    brenvix\Exception: brenvix bailed out <- brenvix\Exception: Allowed memory size of 16777216 bytes exhausted%s(tried to allocate %d bytes)
suspend outside      "Cannot suspend outside of a fiber"
fiber as a result    [true,true]
next job             7
-- a failing job in a fiber of the owner
brenvix\Exception: brenvix bailed out <- DomainException: in the worker
42
-- named arguments the job spreads, and defaults that make objects
spread with names      "x**"
call_user_func_array   "   y"
unknown name           "Unknown named parameter $width"
new in a default       ["a",3]
-- a refused function checks its arguments first
no argument     brenvix\Exception: brenvix bailed out <- ArgumentCountError: dl() expects exactly 1 argument, 0 given
wrong type      brenvix\Exception: brenvix bailed out <- TypeError: dl(): Argument #1 ($extension_filename) must be of type string, array given
too many        brenvix\Exception: brenvix bailed out <- ArgumentCountError: dl() expects exactly 1 argument, 2 given
int, coerced    [null,"dl() cannot be used in a brenvix job"]
right argument  [null,"dl() cannot be used in a brenvix job"]
done
