--TEST--
After the caller's request has been at its memory limit and freed most of it, results that fit what its chunks have free arrive, through enter() and run(); one that needs room beyond the limit still fails the job alone
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
ini_set('memory_limit', '4M');
/* small blocks up to the limit, then all but one in 64 freed: every chunk
 * keeps a few, so the request holds its chunks at the limit */
$held = [];
while (memory_get_usage(true) < (4 << 20)) {
    $held[] = str_repeat('x', 40) . count($held);
}
foreach (array_keys($held) as $i) {
    if ($i % 64) {
        unset($held[$i]);
    }
}
gc_mem_caches();
var_dump(memory_get_usage(true) >= (4 << 20), memory_get_usage() < (2 << 20));
$string = function ($n) { return str_repeat('y', $n); };
$list = function ($n) { return range(1, $n); };
$cases = [
    'int'           => [function () { return 42; }, []],
    'short string'  => [$string, [10]],
    'string of 100K' => [$string, [100000]],
    'list of 1000'  => [$list, [1000]],
    'string of 3M'  => [$string, [3 << 20]],
];
foreach ($cases as $name => list($job, $args)) {
    $said = [];
    foreach (['enter', 'run'] as $how) {
        try {
            $value = $how === 'enter' ? $r->enter($job, $args) : $r->run($job, $args)->value();
            $said[] = is_string($value) ? strlen($value) . ' bytes' : (is_array($value) ? count($value) . ' elements' : var_export($value, true));
        } catch (brenvix\Exception $e) {
            $said[] = $e->getMessage();
        }
    }
    echo "$name: ", implode(' / ', $said), "\n";
}
unset($held);
ini_set('memory_limit', '128M');
echo strlen($r->run($string, [3 << 20])->value()), "\n";
$r->close();
?>
--EXPECT--
bool(true)
bool(true)
int: 42 / 42
short string: 10 bytes / 10 bytes
string of 100K: 100000 bytes / 100000 bytes
list of 1000: 1000 elements / 1000 elements
string of 3M: brenvix bailed out / brenvix bailed out
3145728
