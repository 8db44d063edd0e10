--TEST--
Opcache's restart: refused in a job, and never carried out by a worker's request while the owner runs cached code
--SKIPIF--
<?php
$status = function_exists('opcache_get_status') ? opcache_get_status(false) : false;
if (!$status || !$status['opcache_enabled']) die('skip opcache is not loaded and enabled');
?>
--INI--
opcache.file_update_protection=0
display_errors=1
--FILE--
<?php
/* files the owner compiles into the shared cache: a restart carried out
 * while it runs them would free the code under its feet */
$dir = __DIR__ . '/opcache-restart.tmp';
@mkdir($dir);
function cached_file($dir, $name) {
    $path = "$dir/$name.php";
    file_put_contents($path, "<?php function $name(\$x) { \$out = []; foreach ([1, 2, 3] as \$n) { \$out[] = \"$name:\$x:\$n\"; } return implode(',', \$out); }\nreturn $name('ran');\n");
    return $path;
}
function include_all($dir, $prefix) {
    $last = null;
    for ($i = 0; $i < 8; $i++) {
        $last = include cached_file($dir, "{$prefix}_$i");
    }
    return $last;
}
echo include_all($dir, 'before'), "\n";

echo "-- a job's reset and invalidation are refused, then it exits\n";
$r = new brenvix\Runtime();
$jobs = [
    'reset'      => function () { return opcache_reset(); },
    'invalidate' => function ($path) { return opcache_invalidate($path, true); },
];
foreach ($jobs as $name => $job) {
    var_dump($r->enter($job, [__FILE__]));
}
try {
    $r->enter(function ($path) { opcache_reset(); opcache_invalidate($path, true); exit(1); }, ["$dir/before_0.php"]);
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
var_dump(opcache_get_status(false)['restart_pending'], opcache_is_script_cached("$dir/before_0.php"));
echo $r->enter(function () { return 'worker again'; }), "\n";
echo include_all($dir, 'after_job'), ' ', before_1('still'), "\n";

echo "-- the owner resets, then makes runtimes; workers open without the cache\n";
var_dump(opcache_reset(), opcache_get_status(false)['restart_pending']);
$settings = [
    'plain'          => [],
    'status hidden'  => ['disable_functions' => 'opcache_get_status,opcache_reset'],
    'cache disabled' => ['opcache.enable' => 0],
];
$cached = function () { return ini_get('opcache.enable'); };
foreach ($settings as $name => $ini) {
    $runtime = new brenvix\Runtime($ini);
    $enabled = [$runtime->enter($cached)];
    try {
        $runtime->enter(function () { exit(2); });
    } catch (brenvix\Exception $e) {
        $enabled[] = $runtime->enter($cached);
    }
    echo str_pad($name, 16), json_encode($enabled), "\n";
    $runtime->close();
}

echo "-- a run() job bails out while the owner includes\n";
$future = $r->run(function () { usleep(20000); exit(3); });
echo include_all($dir, 'during_run'), "\n";
try {
    $future->value();
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo $r->enter($cached) ? 'cached' : 'uncached', ' ', before_2('end'), "\n";
var_dump(opcache_get_status(false)['restart_pending']);
$r->close();
?>
--CLEAN--
<?php
$dir = __DIR__ . '/opcache-restart.tmp';
foreach (glob("$dir/*.php") ?: [] as $file) {
    unlink($file);
}
@rmdir($dir);
?>
--EXPECTF--
before_7:ran:1,before_7:ran:2,before_7:ran:3
-- a job's reset and invalidation are refused, then it exits

Warning: opcache_reset() cannot be used in a brenvix job in %s on line %d
NULL

Warning: opcache_invalidate() cannot be used in a brenvix job in %s on line %d
NULL

Warning: opcache_reset() cannot be used in a brenvix job in %s on line %d

Warning: opcache_invalidate() cannot be used in a brenvix job in %s on line %d
brenvix bailed out
bool(false)
bool(true)
worker again
after_job_7:ran:1,after_job_7:ran:2,after_job_7:ran:3 before_1:still:1,before_1:still:2,before_1:still:3
-- the owner resets, then makes runtimes; workers open without the cache
bool(true)
bool(true)
plain           ["0","0"]
status hidden   ["0","0"]
cache disabled  ["0","0"]
-- a run() job bails out while the owner includes
during_run_7:ran:1,during_run_7:ran:2,during_run_7:ran:3
brenvix bailed out
uncached before_2:end:1,before_2:end:2,before_2:end:3
bool(true)
