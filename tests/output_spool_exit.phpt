--TEST--
The caller's output handler exits while it writes a spooled run() output, from memory and from the file: the caller bails out, its shutdown function meets the engine's fatal error of output in a display handler, the spool goes with the job, and the next job's output is written as the runtime closes
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; output_spool_exit_php8.phpt covers 8.0 and later'); ?>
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
%AFatal error: %s
the next job
