--TEST--
run() refuses what enter() refuses, with the same messages, and returns a brenvix\Future at once, which no script can make, clone or serialize; 8.x declares the results' types
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; future_interface.phpt covers earlier engines'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
$object = new stdClass;
$cases = [
    'no closure'          => ['strlen'],
    'arguments not array' => [function () {}, 'x'],
    'too many'            => [function () {}, [], 3],
    'object parameter'    => [function (ArrayObject $a) {}],
    'reference return'    => [function &(): array {}],
    'object argument'     => [function () {}, [1, [2, $object]]],
    'generator'           => [function () { yield 1; }],
    'declaration'         => [function () { function inner() {} }],
    'internal function'   => [Closure::fromCallable('strlen'), ['abc']],
];
function attempt(callable $call) {
    try {
        $value = $call();
        return 'accepted ' . (is_object($value) ? get_class($value) : gettype($value));
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage();
    }
}
foreach ($cases as $name => $case) {
    $run = attempt(function () use ($r, $case) { return $r->run(...$case); });
    $enter = attempt(function () use ($r, $case) { return $r->enter(...$case); });
    printf("%-20s %s%s\n", $name, $run, $run === $enter ? '' : " (enter(): $enter)");
}

$f = $r->run(function ($a, $b) { return [$a + $b, func_num_args()]; }, [2, 3]);
echo "value: ", json_encode($f->value()), ", again: ", json_encode($f->value()), ", done: ", var_export($f->done(), true), "\n";
echo "no result: ", var_export($r->run(function () {})->value(), true), "\n";

$made = [
    'new'         => function () { return new brenvix\Future(); },
    'clone'       => function () use ($f) { return clone $f; },
    'serialize'   => function () use ($f) { return serialize($f); },
    'unserialize' => function () { return unserialize('C:14:"brenvix\Future":0:{}'); },
    'without constructor' => function () { return (new ReflectionClass('brenvix\Future'))->newInstanceWithoutConstructor(); },
    'value with arguments' => function () use ($f) { return $f->value(1, 2); },
];
foreach ($made as $name => $make) {
    printf("%-20s %s\n", $name, attempt($make));
}

foreach (['brenvix\Runtime', 'brenvix\Future'] as $class) {
    foreach ((new ReflectionClass($class))->getMethods() as $method) {
        $parameters = array_map(function ($p) {
            return ($p->isOptional() ? '?' : '') . ($p->hasType() ? $p->getType()->getName() . ' ' : '') . '$' . $p->getName();
        }, $method->getParameters());
        printf("%s%s::%s(%s)%s\n", $method->isPrivate() ? 'private ' : '', $class, $method->getName(),
            implode(', ', $parameters), $method->hasReturnType() ? ': ' . $method->getReturnType() : '');
    }
}

$r->close();
echo "closed: ", attempt(function () use ($r) { return $r->run(function () {}); }), "\n";
echo "a future after close: ", $f->value()[0], "\n";
?>
--EXPECT--
no closure           brenvix\Exception: Closure, or Closure and args expected
arguments not array  brenvix\Exception: Closure, or Closure and args expected
too many             brenvix\Exception: Closure, or Closure and args expected
object parameter     Error: illegal type (object) accepted by brenvix at argument 1
reference return     Error: illegal variable (reference) returned by brenvix
object argument      Error: illegal variable (object) passed to brenvix at argument 3
generator            Error: illegal instruction (yield) on line 0 of entry point
declaration          Error: illegal instruction (function) on line 0 of entry point
internal function    Error: illegal entry point (internal function) passed to brenvix
value: [5,2], again: [5,2], done: true
no result: NULL
new                  Error: Call to private brenvix\Future::__construct() from global scope
clone                Error: Trying to clone an uncloneable object of class brenvix\Future
serialize            Exception: Serialization of 'brenvix\Future' is not allowed
unserialize          Exception: Unserialization of 'brenvix\Future' is not allowed
without constructor  ReflectionException: Class brenvix\Future is an internal class marked as final that cannot be instantiated without invoking its constructor
value with arguments brenvix\Exception: no arguments expected
brenvix\Runtime::__construct(?array $ini)
brenvix\Runtime::enter(Closure $job, ?array $args): mixed
brenvix\Runtime::run(Closure $job, ?array $args): brenvix\Future
brenvix\Runtime::close(?$ignored): void
brenvix\Runtime::events(?$ignored)
private brenvix\Future::__construct()
brenvix\Future::value(?float $timeout): mixed
brenvix\Future::done(): bool
brenvix\Future::cancel(): bool
brenvix\Future::select(array $futures, ?float $timeout): string|int|null
closed: brenvix\Exception: brenvix unusable
a future after close: 5
