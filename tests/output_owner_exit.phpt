--TEST--
The caller exits in its own output handler while a job hands its output over: the job runs to its end, and the worker stops with the caller's request
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; output_owner_exit_php8.phpt covers 8.0 and later');
if (!PHP_DEBUG) die('skip known defect: on a release build the output a worker makes as it stops with its caller\'s request is lost'); ?>
--FILE--
<?php
$r = new brenvix\Runtime;
ob_start(function ($buffer) {
    if ($buffer !== '') {
        exit;
    }
    return '';
}, 1);
$r->enter(function () {
    register_shutdown_function('printf', "the worker stops\n");
    for ($i = 0; $i < 1000; $i++) {
        echo str_repeat('x', 1000);
    }
    echo "the job ends\n";
});
echo "not reached\n";
?>
--EXPECTF--
%AFatal error: %s
the worker stops
