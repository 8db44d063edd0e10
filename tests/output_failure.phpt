--TEST--
A failing job's output, its error message and what its request's shutdown writes, reach the caller's buffer in order, before the exception
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80400) die('skip before 8.4; output_failure_php84.phpt covers 8.4, which deprecates E_USER_ERROR'); ?>
--INI--
display_errors=1
--FILE--
<?php
$r = new brenvix\Runtime(['display_errors' => '1', 'html_errors' => '0']);
$jobs = [
    'exit'               => function () { echo "before|"; exit("exit message|"); },
    'exit in a buffer'   => function () { echo "before|"; ob_start(); echo "buffered|"; exit; },
    'fatal error'        => function () { echo "before|"; undefined_function(); },
    'uncaught exception' => function () { echo "before|"; throw new Exception('boom'); },
    'user error'         => function () { echo "before|"; trigger_error('stopped', E_USER_ERROR); },
    'shutdown function'  => function () {
        register_shutdown_function('printf', "shutdown %s|", 'function');
        echo "before|";
        exit;
    },
];
foreach ($jobs as $name => $job) {
    ob_start();
    echo "[";
    try {
        $r->enter($job);
        echo "returned";
    } catch (brenvix\Exception $e) {
        echo $e->getMessage();
    }
    echo "]";
    $written = ob_get_clean();
    echo "$name: ", str_replace("\n", ' ', $written), "\n";
}
ob_start();
$v = $r->enter(function () { echo "next job|"; return 1; });
var_dump(ob_get_clean(), $v);
$r->close();
?>
--EXPECTF--
exit: [before|exit message|brenvix bailed out]
exit in a buffer: [before|buffered|brenvix bailed out]
fatal error: [before| Fatal error: Uncaught Error: Call to undefined function undefined_function() in %s:%d Stack trace: #0 %s #1 {main}   thrown in %s on line %d brenvix bailed out]
uncaught exception: [before| Fatal error: Uncaught Exception: boom in %s:%d Stack trace: #0 %s #1 {main}   thrown in %s on line %d brenvix bailed out]
user error: [before| Fatal error: stopped in %s on line %d brenvix bailed out]
shutdown function: [before|shutdown function|brenvix bailed out]
string(9) "next job|"
int(1)
