--TEST--
The caller's output handler exits while it writes a spooled run() output, from memory and from the file: 8.0's exit() unwinds the caller, the rest passes the stopped handler, shutdown functions run, the spool goes with the job, and the next job's output is written as the runtime closes
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; output_spool_exit.phpt covers earlier engines'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
$f = $r->run(function () {
    for ($i = 0; $i < 48; $i++) {
        echo str_repeat('x', 65536);
    }
    echo "end\n";
});
$g = $r->run(function () { echo "the next job\n"; });
register_shutdown_function(function () {
    echo "\nshutdown\n";
});
/* its 20th piece is in the file */
ob_start(function ($buffer) {
    static $n = 0;
    if (++$n === 20) {
        exit;
    }
    return '';
}, 65536);
$f->value();
echo "not reached\n";
?>
--EXPECTF--
%Ashutdown
the next job
