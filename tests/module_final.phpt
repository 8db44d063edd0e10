--TEST--
brenvix: Runtime cannot be extended
--FILE--
<?php
echo "before\n";
class Mine extends brenvix\Runtime {}
echo "not reached\n";
?>
--EXPECTF--
Fatal error: Class Mine may not inherit from final class (brenvix\Runtime) in %s on line %d
