--TEST--
Arrow functions as jobs and inside jobs
--SKIPIF--
<?php if (PHP_VERSION_ID < 70400) die('skip 7.4 and later'); ?>
--FILE--
<?php
function made_elsewhere() {
    $x = 'bound';
    return fn() => $x;
}

function captures_in_call($r) {
    $z = 5;
    try {
        return var_export($r->enter(fn() => $z + 1), true);
    } catch (Error $e) {
        return $e->getMessage();
    }
}

$r = new brenvix\Runtime();
$cases = [
    'no capture'        => [fn($n) => $n * 2, [21]],
    'types, variadic'   => [fn(int $a, int ...$n): int => $a + array_sum($n), [1, 2, 3]],
    'default constant'  => [fn($a = PHP_INT_SIZE * 2) => $a],
    'made elsewhere'    => [made_elsewhere()],
    'arrow in closure'  => [function () { return fn() => 1; }],
    'arrow in arrow'    => [fn() => fn() => 1],
    'object parameter'  => [fn(ArrayObject $o) => 1],
    'object keyword'    => [fn(object $o) => 1],
    'object return'     => [fn(): Iterator => null],
    'reference return'  => [fn&(): array => []],
];
foreach ($cases as $name => $case) {
    try {
        printf("%-17s returned %s\n", $name, var_export($r->enter(...$case), true));
    } catch (Throwable $e) {
        printf("%-17s %s: %s\n", $name, get_class($e), $e->getMessage());
    }
}
$y = 10;
echo "capture at top:   ";
try { var_dump($r->enter(fn() => $y)); } catch (Error $e) { echo $e->getMessage(), "\n"; }
echo "capture in call:  ", captures_in_call($r), "\n";
var_dump($r->enter(fn() => 'still usable'));
$r->close();
?>
--EXPECT--
no capture        returned 42
types, variadic   returned 6
default constant  returned 16
made elsewhere    returned 'bound'
arrow in closure  Error: illegal instruction (function) on line 0 of entry point
arrow in arrow    Error: illegal instruction (function) on line 0 of entry point
object parameter  Error: illegal type (object) accepted by brenvix at argument 1
object keyword    Error: illegal type (object) accepted by brenvix at argument 1
object return     Error: illegal type (object) returned by brenvix
reference return  Error: illegal variable (reference) returned by brenvix
capture at top:   illegal instruction (lexical) in entry point
capture in call:  illegal instruction (lexical) in entry point
string(12) "still usable"
