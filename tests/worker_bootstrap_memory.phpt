--TEST--
A bootstrap that exhausts its runtime's memory limit fails the constructor; a job that does has the bootstrap included again
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--INI--
pcre.jit=0
--FILE--
<?php
$dir = __DIR__ . '/bootstrap-memory.tmp';
@mkdir($dir);
file_put_contents("$dir/hog.php", '<?php $a = str_repeat("x", 64 * 1024 * 1024);');
file_put_contents("$dir/lib.php", '<?php echo "bootstrap\n"; function lib() { return "lib"; }');
for ($round = 0; $round < 3; $round++) {
    try {
        new brenvix\Runtime(['auto_prepend_file' => "$dir/hog.php", 'memory_limit' => '16M', 'display_errors' => '0']);
        echo "constructed\n";
    } catch (brenvix\Exception $e) {
        echo $e->getMessage(), "; ", preg_replace('/ \(tried.*| at \S+/', '', $e->getPrevious()->getMessage()), "\n";
    }
}
$r = new brenvix\Runtime(['auto_prepend_file' => "$dir/lib.php", 'memory_limit' => '16M', 'display_errors' => '0']);
for ($round = 0; $round < 3; $round++) {
    try {
        $r->enter(function () { return str_repeat('x', 64 * 1024 * 1024); });
    } catch (brenvix\Exception $e) {
        echo $e->getMessage(), "\n";
    }
    echo $r->enter(function () { return lib(); }), "\n";
}
$r->close();
?>
--CLEAN--
<?php
$dir = __DIR__ . '/bootstrap-memory.tmp';
@unlink("$dir/hog.php");
@unlink("$dir/lib.php");
@rmdir($dir);
?>
--EXPECT--
brenvix bootstrap failed; Allowed memory size of 16777216 bytes exhausted
brenvix bootstrap failed; Allowed memory size of 16777216 bytes exhausted
brenvix bootstrap failed; Allowed memory size of 16777216 bytes exhausted
bootstrap
bootstrap
brenvix bailed out
lib
bootstrap
brenvix bailed out
lib
bootstrap
brenvix bailed out
lib
