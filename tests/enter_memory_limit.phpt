--TEST--
A job that exhausts the worker's memory limit is reported, and the next job runs
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime(['memory_limit' => '16M']);
$hog = function () { $a = []; while (true) { $a[] = str_repeat('x', 1024); } };
$ok = 0;
for ($i = 0; $i < 20; $i++) {
    try {
        $r->enter($hog);
    } catch (brenvix\Exception $e) {
        /* and why: the worker's fatal error */
        $ok += $e->getMessage() === 'brenvix bailed out'
            && strpos($e->getPrevious()->getMessage(), 'Allowed memory size of 16777216 bytes exhausted') === 0;
    }
    $ok += $r->enter(function ($n) { return str_repeat('y', $n); }, [1 << 20]) === str_repeat('y', 1 << 20);
}
/* arguments too big for the worker fail while they are copied in */
try {
    $r->enter(function ($s) { return strlen($s); }, [str_repeat('z', 32 << 20)]);
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
    echo substr($e->getPrevious()->getMessage(), 0, 47), "\n";
}
var_dump($r->enter(function ($s) { return strlen($s); }, ['fits']));
$r->close();
var_dump($ok);
?>
--EXPECT--
brenvix bailed out
Allowed memory size of 16777216 bytes exhausted
int(4)
int(40)
