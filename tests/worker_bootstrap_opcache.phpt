--TEST--
With opcache, a bootstrap's code comes from the shared cache, at start and after every bailout
--SKIPIF--
<?php
$status = function_exists('opcache_get_status') ? opcache_get_status(false) : false;
if (!$status || !$status['opcache_enabled']) die('skip opcache is not loaded and enabled');
?>
--INI--
opcache.file_update_protection=0
opcache.validate_timestamps=0
--FILE--
<?php
$dir = __DIR__ . '/bootstrap-opcache.tmp';
@mkdir($dir);
$path = "$dir/bootstrap.php";
file_put_contents($path, '<?php
final class Registry { private static $items = []; static function add($v) { self::$items[] = $v; return count(self::$items); } }
function registry_add($v) { static $calls = 0; return [Registry::add($v), ++$calls]; }
');
echo "cached before: ", var_export(opcache_is_script_cached($path), true), "\n";
$r = new brenvix\Runtime(['auto_prepend_file' => $path, 'display_errors' => '0']);
echo "cached by the worker: ", var_export(opcache_is_script_cached($path), true), "\n";
$add = function ($v) { return registry_add($v); };
echo json_encode([$r->enter($add, ['a']), $r->enter($add, ['b'])]), "\n";
for ($i = 0; $i < 3; $i++) {
    try {
        $r->enter(function () { exit(1); });
    } catch (brenvix\Exception $e) {
        echo $e->getMessage(), ": ";
    }
    echo json_encode($r->enter(function ($path) {
        return [registry_add('c'), (new ReflectionFunction('registry_add'))->getFileName() === $path, opcache_is_script_cached($path)];
    }, [$path])), "\n";
}
/* the file changed on disk: the cache, not the disk, serves the next restart */
file_put_contents($path, '<?php function registry_add($v) { return "from disk"; }');
try {
    $r->enter(function () { exit(1); });
} catch (brenvix\Exception $e) {
}
echo "after a change: ", json_encode($r->enter($add, ['d'])), "\n";
$r->close();
?>
--CLEAN--
<?php
$dir = __DIR__ . '/bootstrap-opcache.tmp';
@unlink("$dir/bootstrap.php");
@rmdir($dir);
?>
--EXPECT--
cached before: false
cached by the worker: true
[[1,1],[2,2]]
brenvix bailed out: [[1,1],true,true]
brenvix bailed out: [[1,1],true,true]
brenvix bailed out: [[1,1],true,true]
after a change: [1,1]
