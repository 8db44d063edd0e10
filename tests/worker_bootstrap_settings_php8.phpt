--TEST--
A bootstrap runs under its runtime's settings: a function its disable_functions names is disabled in it as in a plain request's prepend; a process-wide auto_prepend_file is never run in a worker
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip since 8.0: a disabled function is undefined'); ?>
--INI--
auto_prepend_file={PWD}/worker_bootstrap_process.inc
display_errors=1
--FILE--
<?php
$dir = __DIR__ . '/bootstrap-settings8.tmp';
@mkdir($dir);
file_put_contents("$dir/uses.php", '<?php echo "bootstrap: ", json_encode(@str_rot13("abc")), "\n"; function own() { return "own"; }');
/* a file of its own: opcache keeps the code of a file as the first thread
 * compiled it, in which str_rot13() was not disabled */
file_put_contents("$dir/needs.php", file_get_contents("$dir/uses.php"));
echo "owner prepended: ", var_export(function_exists('process_prepended'), true), "\n";

/* the process's prepend is not the runtime's */
$r = new brenvix\Runtime();
echo "worker without one: ", json_encode($r->enter(function () {
    return [function_exists('process_prepended'), ini_get('auto_prepend_file') !== ''];
})), "\n";
$r = new brenvix\Runtime(['auto_prepend_file' => "$dir/uses.php"]);
echo "worker with its own: ", json_encode($r->enter(function () {
    return [function_exists('process_prepended'), own()];
})), "\n";

/* disabled in the bootstrap as in the jobs */
try {
    $r = new brenvix\Runtime(['auto_prepend_file' => "$dir/needs.php", 'disable_functions' => 'str_rot13', 'display_errors' => '0']);
    echo "constructed: ", $r->enter(function () { return own(); }), "\n";
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), ": ", $e->getPrevious()->getMessage(), "\n";
}
?>
--CLEAN--
<?php
$dir = __DIR__ . '/bootstrap-settings8.tmp';
@unlink("$dir/uses.php");
@unlink("$dir/needs.php");
@rmdir($dir);
?>
--EXPECT--
owner prepended: true
worker without one: [false,true]
bootstrap: "nop"
worker with its own: [false,"own"]
bootstrap: brenvix bootstrap failed: Call to undefined function str_rot13()
