--TEST--
brenvix: Runtime cannot be extended
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; module_final.phpt covers earlier engines'); ?>
--FILE--
<?php
echo "before\n";
class Mine extends brenvix\Runtime {}
echo "not reached\n";
?>
--EXPECTF--
Fatal error: Class Mine cannot extend final class brenvix\Runtime in %s on line %d
