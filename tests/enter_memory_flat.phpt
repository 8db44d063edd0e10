--TEST--
A worker's memory stays flat over many jobs of the same and of different closures
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip memory_get_usage() counts the engine\'s own allocator only'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
$usage = function () { return memory_get_usage(); };
$jobs = [
    function ($x) { static $n = 0; $a = strlen($x) + ++$n; return [$a, str_repeat($x, 2), PHP_EOL]; },
    function ($x) { $list = [$x, [$x]]; foreach ($list as $k => $v) { $list[$k] = is_array($v) ? count($v) : $v; } return $list; },
    function ($x) { try { throw new RuntimeException($x); } catch (Exception $e) { return $e->getMessage(); } },
];
$seen = [];
foreach ([2000, 20000] as $rounds) {
    for ($i = 0; $i < $rounds; $i++) {
        $r->enter($jobs[$i % 3], ['ab']);
    }
    $seen[] = $r->enter($usage);
}
var_dump($seen[1] - $seen[0]);
$r->close();
?>
--EXPECT--
int(0)
