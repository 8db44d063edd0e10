--TEST--
brenvix: Runtime cannot be extended
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; module_final_php8.phpt covers 8.0 and later'); ?>
--FILE--
<?php
echo "before\n";
class Mine extends brenvix\Runtime {}
echo "not reached\n";
?>
--EXPECTF--
Fatal error: Class Mine may not inherit from final class (brenvix\Runtime) in %s on line %d
