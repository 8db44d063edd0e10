--TEST--
A copy that runs out of memory in either thread fails the job and leaves both requests as they were
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--FILE--
<?php
function bound($data) {
    return function () use ($data) { return strlen($data['s']); };
}
function attempt($name, $runtime, $job, $args = []) {
    try {
        $result = $runtime->enter($job, $args);
        echo "$name: ", json_encode($result), "\n";
    } catch (brenvix\Exception $e) {
        echo "$name: ", $e->getMessage(), "\n";
    }
}
$r = new brenvix\Runtime();
/* the least limit: 7.x raises one below the memory manager's chunk (2M)
 * to a chunk, 8.2 refuses it */
$tiny = new brenvix\Runtime(['memory_limit' => PHP_VERSION_ID >= 80000 ? '2M' : '1', 'display_errors' => '0']);

echo "-- the worker runs out while it copies the caller's values\n";
$data = ['s' => str_repeat('z', 3 << 20), 'list' => [1, 2, 3]];
attempt('bound value', $tiny, bound($data));
attempt('argument', $tiny, function ($d) { return strlen($d['s']); }, [$data]);
/* nothing of the caller's was marked or counted */
var_dump(json_encode($data['list']), strlen(print_r($data, true)) > 3 << 20);
attempt('then', $r, bound($data));
attempt('argument then', $r, function ($d) { return count($d); }, [$data]);

echo "-- a result too large for the caller's memory limit\n";
ini_set('memory_limit', '16M');
attempt('large string', $r, function () { return str_repeat('q', 20 << 20); });
attempt('large array', $r, function () { return array_fill(0, 400000, 'element'); });
attempt('then', $r, function () { return 'still running'; });
ini_set('memory_limit', '128M');

$r->close();
$tiny->close();
?>
--EXPECT--
-- the worker runs out while it copies the caller's values
bound value: brenvix bailed out
argument: brenvix bailed out
string(7) "[1,2,3]"
bool(true)
then: 3145728
argument then: 2
-- a result too large for the caller's memory limit
large string: brenvix bailed out
large array: brenvix bailed out
then: "still running"
