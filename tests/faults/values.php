<?php
/* Values that cannot cross and pathological arrays: a clear refusal or the
 * specified conversion, never a crash. */
$r = new brenvix\Runtime();
$identity = function ($v) { return $v; };
$failures = 0;
function expect($what, $ok) {
    global $failures;
    printf("%-44s %s\n", $what, $ok ? 'ok' : 'FAILED');
    $failures += !$ok;
}
function last_key(array $a) {
    end($a);
    return key($a);
}
function refused($r, $args) {
    try {
        $r->enter(function () {}, $args);
        return null;
    } catch (Error $e) {
        return $e->getMessage();
    }
}
$object = new ArrayObject([1]);
$stream = fopen('php://memory', 'r');
expect('object argument refused', refused($r, [[1, [2, [3, $object]]]]) === 'illegal variable (object) passed to brenvix at argument 4');
expect('resource argument refused', refused($r, [$stream]) === 'illegal variable (resource) passed to brenvix at argument 1');
expect('closure argument refused', refused($r, [function () {}]) === 'illegal variable (object) passed to brenvix at argument 1');
$ref = [1, 2]; $refs = [&$ref, &$object];
expect('references cross as booleans', $r->enter(function ($a, $b) { return [$a, $b]; }, $refs) === [true, true]);
expect('objects returned become true', $r->enter(function () { return [new stdClass, fopen('php://memory', 'r'), Closure::fromCallable('strlen')]; }) === [true, true, true]);

$deep = []; for ($i = 0; $i < 20000; $i++) { $deep = [$i => $deep]; }
$copy = $r->enter($identity, [$deep]);
expect('20,000 levels deep', $copy === $deep);
unset($copy);
$wide = range(0, 500000);
expect('500,001 elements wide', $r->enter($identity, [$wide]) === $wide);
$holes = []; for ($i = 0; $i < 100000; $i++) { $holes[$i * 7] = $i; } foreach ($holes as $k => $v) { if ($v % 3) unset($holes[$k]); }
$copy = $r->enter($identity, [$holes]);
$copy[] = 'next';
expect('holes everywhere', array_slice($copy, 0, -1, true) === $holes && last_key($copy) === last_key($holes) + 1);
$keys = [PHP_INT_MAX => 'max', PHP_INT_MIN => 'min', -1 => 'minus', str_repeat('k', 100000) => 'long', "\0" => 'zero'];
expect('huge and odd keys', $r->enter($identity, [$keys]) === $keys);
$shared = range(1, 100); $many = array_fill(0, 2000, $shared);
expect('a shared sub-array 2,000 times', $r->enter($identity, [$many]) === $many);
expect('a 64 MiB string', strlen($r->enter(function ($n) { return str_repeat('s', $n); }, [64 << 20])) === 64 << 20);
expect('the worker\'s $GLOBALS crosses', is_array($r->enter(function () { $GLOBALS['x'] = [1]; return $GLOBALS; })));
$r->close();
echo $failures ? "VALUES FAILED: $failures\n" : "VALUES OK\n";
exit($failures ? 1 : 0);
