--TEST--
brenvix: the module's name, version and information rows
--FILE--
<?php
$extension = new ReflectionExtension('brenvix');
var_dump($extension->getName(), $extension->getVersion(), phpversion('brenvix'));
var_dump($extension->getClassNames());

ob_start();
$extension->info();
echo preg_replace('/^\s*\n|\n\s*$/', '', ob_get_clean()), "\n";

ob_start();
phpinfo(INFO_MODULES);
$rows = preg_grep('/^brenvix /', explode("\n", ob_get_clean()));
echo implode("\n", $rows), "\n";
?>
--EXPECT--
string(7) "brenvix"
string(5) "0.2.0"
string(5) "0.2.0"
array(5) {
  [0]=>
  string(15) "brenvix\Runtime"
  [1]=>
  string(14) "brenvix\Future"
  [2]=>
  string(15) "brenvix\Channel"
  [3]=>
  string(12) "brenvix\Pool"
  [4]=>
  string(17) "brenvix\Exception"
}
brenvix

brenvix support => enabled
brenvix version => 0.2.0
brenvix support => enabled
brenvix version => 0.2.0
