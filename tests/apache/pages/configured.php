<?php
// A runtime with its own settings beside one with the defaults; neither
// changes the page's.
require __DIR__ . '/lib.php';

$limited = new brenvix\Runtime([
    'memory_limit' => '32M',
    'precision' => 5,
    'disable_functions' => 'exec,system,shell_exec',
    'disable_classes' => 'ArrayObject',
]);
$plain = new brenvix\Runtime;

$setting = function ($name) { return ini_get($name); };
// The divisor is an argument: opcache of 7.1 folds (string) (1 / 3) where
// the closure is compiled, with the page's precision.
$third = function ($n) { return (string) (1 / $n); };
$exists = function ($name) { return function_exists($name); };
$disabled = function () {
    // 8.0 removes a disabled function: its call throws
    try {
        $result = @exec('true');
    } catch (Error $e) {
        return [null, $e->getMessage()];
    }
    return [$result, error_get_last()['message'] ?? null];
};
$object = function () {
    $object = @new ArrayObject([1, 2]);
    return [get_class($object), error_get_last()['message'] ?? null];
};
$count = function () { return count(new ArrayObject([1, 2])); };
$allocate = function ($bytes) { return strlen(str_repeat('x', $bytes)); };

$cases = [
    'memory_limit' => [$limited->enter($setting, ['memory_limit']), '32M'],
    'precision' => [$limited->enter($third, [3]), '0.33333'],
    'disabled function' => [$limited->enter($disabled),
        [null, PHP_VERSION_ID >= 80000 ? 'Call to undefined function exec()' : 'exec() has been disabled for security reasons']],
    'disabled function exists' => [$limited->enter($exists, ['exec']), false],
    'other functions' => [$limited->enter(function ($s) { return strtoupper($s); }, ['abc']), 'ABC'],
    'disabled class' => [$limited->enter($object), ['ArrayObject', 'ArrayObject() has been disabled for security reasons']],
    'over memory_limit' => [attempt(function () use ($limited, $allocate) { return $limited->enter($allocate, [40 << 20]); }),
        ['brenvix\Exception', 'brenvix bailed out']],
    'under memory_limit' => [$limited->enter($allocate, [1 << 20]), 1 << 20],
    'memory_limit after' => [$limited->enter($setting, ['memory_limit']), '32M'],
    'plain memory_limit' => [$plain->enter($setting, ['memory_limit']), '128M'],
    'plain precision' => [$plain->enter($third, [3]), '0.33333333333333'],
    'plain function' => [$plain->enter($exists, ['exec']), true],
    'plain class' => [$plain->enter($count), 2],
    'plain allocation' => [$plain->enter($allocate, [40 << 20]), 40 << 20],
    'page memory_limit' => [ini_get('memory_limit'), '128M'],
    'page function' => [function_exists('exec'), true],
    'page class' => [count(new ArrayObject([1, 2, 3])), 3],
    'close' => [$limited->close(), null],
];
// $plain is left to the end of the request. The allocation over the
// limit is the one expected fatal error.
report($cases, 1);
