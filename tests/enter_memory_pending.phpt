--TEST--
A job past its memory limit fails as it gets there, however its code goes on, and the next job never finds its error
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--INI--
memory_limit=512M
display_errors=0
--FILE--
<?php
$jobs = [
    /* past twice the limit in one allocation, freed before any loop or return */
    'freed at once' => function () { $s = str_repeat('x', 40 << 20); unset($s); return 'went on'; },
    'caught'        => function () {
        try {
            return strlen(str_repeat('x', 40 << 20));
        } catch (\Throwable $e) {
            return 'caught';
        } finally {
            echo "finally ";
        }
    },
    'in a callback' => function () { return count(array_map('str_repeat', ['m', 'm', 'm'], [1, 40 << 20, 1])); },
    /* as the job's frame is released */
    'destructor'    => function () {
        class_exists('Hog', false) || eval('class Hog { function __destruct() { $GLOBALS["hog"] = str_repeat("d", 40 << 20); } }');
        $h = new Hog();
        return 'returned';
    },
];
$r = new brenvix\Runtime(['memory_limit' => '16M']);
foreach ($jobs as $name => $job) {
    try {
        $result = json_encode($r->enter($job));
    } catch (brenvix\Exception $e) {
        $result = $e->getMessage() . ': ' . substr($e->getPrevious()->getMessage(), 0, 47);
    }
    printf("%-14s %s | next: %s\n", $name, $result, $r->enter(function () { return 'usable'; }));
}

echo "-- queued jobs of run()\n";
$futures = [];
foreach ($jobs as $name => $job) {
    $futures[$name] = $r->run($job);
    $futures["after $name"] = $r->run(function () { return memory_get_usage() < (8 << 20) ? 'usable' : 'holds memory'; });
}
foreach ($futures as $name => $future) {
    try {
        $result = json_encode($future->value());
    } catch (brenvix\Exception $e) {
        $result = $e->getMessage() . ': ' . substr($e->getPrevious()->getMessage(), 0, 47);
    }
    printf("%-20s %s\n", $name, $result);
}
$r->close();
echo "owner: ", strlen(str_repeat('o', 1 << 20)), "\n";
?>
--EXPECT--
freed at once  brenvix bailed out: Allowed memory size of 16777216 bytes exhausted | next: usable
caught         brenvix bailed out: Allowed memory size of 16777216 bytes exhausted | next: usable
in a callback  brenvix bailed out: Allowed memory size of 16777216 bytes exhausted | next: usable
destructor     brenvix bailed out: Allowed memory size of 16777216 bytes exhausted | next: usable
-- queued jobs of run()
freed at once        brenvix bailed out: Allowed memory size of 16777216 bytes exhausted
after freed at once  "usable"
caught               brenvix bailed out: Allowed memory size of 16777216 bytes exhausted
after caught         "usable"
in a callback        brenvix bailed out: Allowed memory size of 16777216 bytes exhausted
after in a callback  "usable"
destructor           brenvix bailed out: Allowed memory size of 16777216 bytes exhausted
after destructor     "usable"
owner: 1048576
