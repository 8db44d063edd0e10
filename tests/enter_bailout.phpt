--TEST--
A job that bails out is reported, and the next job on the runtime runs
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime(['display_errors' => '0', 'memory_limit' => '16M']);
$jobs = [
    'uncaught exception' => function () { throw new Exception('boom'); },
    'uncaught error'     => function () { undefined_function(); },
    'nested exception'   => function () { return array_map(function_exists('nope') ? 'x' : 'intdiv', [1], [0]); },
    'exit'               => function () { exit(3); },
    'exit in output'     => function () { ob_start(); echo "buffered"; exit; },
    'fatal error'        => function () { $s = str_repeat('x', 10); $s[] = 'y'; },
    'silenced fatal'     => function () { return @undefined_function(); },
    'recursion'          => function () { return intdiv(1, 0); },
    'constant expression' => function () { static $s = [PHP_INT_MAX => ' 12', ['x']]; exit; },
    'defaults then exit' => function ($a = [' 12', PHP_INT_SIZE * 2]) { exit; },
];
foreach ($jobs as $name => $job) {
    try {
        $r->enter($job);
        echo "$name: returned\n";
    } catch (brenvix\Exception $e) {
        echo "$name: ", $e->getMessage(), "\n";
    }
    /* the next job sees a clean engine */
    var_dump($r->enter(function ($v) {
        return [$v * 2, error_reporting() === E_ALL, ob_get_level(), ini_get('memory_limit')];
    }, [21]) === [42, true, 0, '16M']);
}
$r->close();
?>
--EXPECT--
uncaught exception: brenvix bailed out
bool(true)
uncaught error: brenvix bailed out
bool(true)
nested exception: brenvix bailed out
bool(true)
exit: brenvix bailed out
bool(true)
bufferedexit in output: brenvix bailed out
bool(true)
fatal error: brenvix bailed out
bool(true)
silenced fatal: brenvix bailed out
bool(true)
recursion: brenvix bailed out
bool(true)
constant expression: brenvix bailed out
bool(true)
defaults then exit: brenvix bailed out
bool(true)
