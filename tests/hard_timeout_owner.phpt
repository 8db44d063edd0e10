--TEST--
The owner's max_execution_time keeps running while runtimes start, work and stop
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip under valgrind, where the process timer\'s signal has been seen to get lost on 7.1'); ?>
--INI--
max_execution_time=1
--FILE--
<?php
/* the limit counts the workers' time too (one timer of the process), and
 * may end the script anywhere: only that it ends it is checked */
for ($i = 0; $i < 3; $i++) {
    $r = new brenvix\Runtime(['max_execution_time' => '0']);
    $r->enter(function () { return 1; });
    $r->close();
    $dropped = new brenvix\Runtime();
    unset($dropped);
}
$kept = new brenvix\Runtime();
$closed = new brenvix\Runtime();
$closed->close();
echo "spinning\n";
/* bounded, so that the test ends even if the owner's limit is lost */
$end = microtime(true) + 30;
while (microtime(true) < $end) { }
echo "the owner's limit was lost\n";
?>
--EXPECTF--
%AFatal error: Maximum execution time of 1 second exceeded in %s on line %d
