--TEST--
enter() refuses closures and arguments that may not cross, and stays usable
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; enter_refusals.phpt covers earlier engines'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
$object = new stdClass;
$stream = fopen('php://memory', 'r');
$unset = [1, 2, $object]; unset($unset[1]);
$reference = [&$object];

$cases = [
    'object parameter'        => [function (int $a, ArrayObject $b) {}],
    'reference parameter'     => [function (int $a, &$b) {}],
    'object variadic'         => [function ($a, ArrayObject ...$rest) {}],
    'object before reference' => [function (ArrayObject &$a) {}],
    'nullable object'         => [function (?Countable $a) {}],
    'self type'               => [function (self $a) {}],
    'object keyword'          => [function (object $a) {}],
    'object return first'     => [function (ArrayObject $a): Iterator {}],
    'reference return'        => [function &(): array {}],
    'reference, no type'      => [function &() { static $v = 1; return $v; }],
    'scalar types'            => [function (array $a, callable $c, iterable $i, ?int $n, string ...$rest): array { return []; }, [[], 'strlen', [], null]],
    'object argument'         => [function () {}, [10, [20, 30], $object]],
    'nested object'           => [function () {}, [[$object]]],
    'resource'                => [function () {}, [1, [2, $stream]]],
    'deleted slot'            => [function () {}, $unset],
    'reference to object'     => [function () { return 'accepted'; }, $reference],
    'declaration over values' => [function (ArrayObject $a) {}, [$object]],
    'values over code'        => [function () { yield 1; }, [$object]],
    'closure on line 0'       => [function () { $f = function () {}; }],
    'yield on line 2'         => [function () {

        yield 1;
    }],
    'yield from'              => [function () { yield from [1]; }],
    'function'                => [function () { function inner() {} }],
    'class'                   => [function () { class Inner {} }],
    'interface'               => [function () { interface InnerI {} }],
    'trait'                   => [function () { trait InnerT {} }],
    'anonymous class'         => [function () { return new class {}; }],
    'anonymous subclass'      => [function () { return new class extends ArrayObject {}; }],
    'internal function'       => [Closure::fromCallable('strlen'), ['abc']],
];
foreach ($cases as $name => $case) {
    try {
        $result = $r->enter(...$case);
        printf("%-24s returned %s\n", $name, var_export($result, true));
    } catch (Throwable $e) {
        printf("%-24s %s: %s (code %d)\n", $name, get_class($e), $e->getMessage(), $e->getCode());
    }
}
var_dump($r->enter(function () { return 'still usable'; }));
$r->close();
?>
--EXPECTF--
object parameter         Error: illegal type (object) accepted by brenvix at argument 2 (code 0)
reference parameter      Error: illegal variable (reference) accepted by to brenvix at argument 2 (code 0)
object variadic          Error: illegal type (object) accepted by brenvix at argument 2 (code 0)
object before reference  Error: illegal type (object) accepted by brenvix at argument 1 (code 0)
nullable object          Error: illegal type (object) accepted by brenvix at argument 1 (code 0)
self type                Error: illegal type (object) accepted by brenvix at argument 1 (code 0)
object keyword           Error: illegal type (object) accepted by brenvix at argument 1 (code 0)
object return first      Error: illegal type (object) returned by brenvix (code 0)
reference return         Error: illegal variable (reference) returned by brenvix (code 0)
reference, no type       returned 1
scalar types             Error: illegal type (object) accepted by brenvix at argument 2 (code 0)
object argument          Error: illegal variable (object) passed to brenvix at argument 5 (code 0)
nested object            Error: illegal variable (object) passed to brenvix at argument 1 (code 0)
resource                 Error: illegal variable (resource) passed to brenvix at argument 3 (code 0)
deleted slot             Error: illegal variable (object) passed to brenvix at argument 2 (code 0)
reference to object      returned 'accepted'
declaration over values  Error: illegal type (object) accepted by brenvix at argument 1 (code 0)
values over code         Error: illegal variable (object) passed to brenvix at argument 1 (code 0)
closure on line %d        Error: illegal instruction (function) on line %d of entry point (code 0)
yield on line %d          Error: illegal instruction (yield) on line %d of entry point (code 0)
yield from               Error: illegal instruction (yield) on line %d of entry point (code 0)
function                 Error: illegal instruction (function) on line %d of entry point (code 0)
class                    Error: illegal instruction (class) on line %d of entry point (code 0)
interface                Error: illegal instruction (class) on line %d of entry point (code 0)
trait                    Error: illegal instruction (class) on line %d of entry point (code 0)
anonymous class          Error: illegal instruction (new class) on line %d of entry point (code 0)
anonymous subclass       Error: illegal instruction (new class) on line %d of entry point (code 0)
internal function        Error: illegal entry point (internal function) passed to brenvix (code 0)
string(12) "still usable"
