--TEST--
Constant expressions of a job are copied into the worker without a count on the owner's values, also when the copy bails out
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--INI--
display_errors=1
--FILE--
<?php
/* a constant expression (a constant still to be resolved) holding an
 * array of 3 MiB that the compiler folded */
$big = str_repeat('x', 3 << 20);
$jobs = [
    'static'  => eval('return function () { static $s = [NOT_YET_DEFINED_C, ["' . $big . '", 2 => [PHP_EOL]]]; return strlen($s[1][0]) . $s[0]; };'),
    'default' => eval('return function ($p = [NOT_YET_DEFINED_C, ["' . $big . '"]]) { return strlen($p[1][0]) . $p[0]; };'),
    'nested'  => eval('return function () { static $s = ["k" => [1 + NOT_YET_DEFINED_N, ["' . $big . '"], E_ALL ? "' . $big . '" : 0]]; return $s["k"][0] . strlen($s["k"][2]); };'),
];
unset($big);

/* the least limit: 7.x raises one below the memory manager's chunk (2M)
 * to a chunk, 8.2 refuses it */
$tight = new brenvix\Runtime(['memory_limit' => PHP_VERSION_ID >= 80000 ? '2M' : '1', 'display_errors' => '0']);
$roomy = new brenvix\Runtime(['memory_limit' => '64M']);
$roomy->enter(function () { define('NOT_YET_DEFINED_C', '!'); define('NOT_YET_DEFINED_N', 41); });
foreach ($jobs as $name => $job) {
    $seen = [];
    for ($i = 0; $i < 3; $i++) {
        try {
            $seen[] = $tight->enter($job);
        } catch (brenvix\Exception $e) {
            $seen[] = $e->getMessage();
        }
    }
    $seen[] = $tight->enter(function () { return 'usable'; });
    $seen[] = $roomy->enter($job);
    $seen[] = $roomy->enter($job);
    printf("%-8s %s\n", $name, implode(', ', $seen));
}
/* the owner's closures are unchanged and still run */
define('NOT_YET_DEFINED_C', '?');
define('NOT_YET_DEFINED_N', 1);
echo $jobs['static'](), ' ', $jobs['default'](), ' ', $jobs['nested'](), "\n";
?>
--EXPECT--
static   brenvix bailed out, brenvix bailed out, brenvix bailed out, usable, 3145728!, 3145728!
default  brenvix bailed out, brenvix bailed out, brenvix bailed out, usable, 3145728!, 3145728!
nested   brenvix bailed out, brenvix bailed out, brenvix bailed out, usable, 423145728, 423145728
3145728? 3145728? 23145728
