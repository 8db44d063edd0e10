--TEST--
The caller exits in its own output handler while a job hands its output over: 8.0's exit() unwinds the caller once the job has run to its end, and the worker stops with the caller's request
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; output_owner_exit.phpt covers earlier engines');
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
%Athe job ends
the worker stops
