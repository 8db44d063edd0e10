--TEST--
A job sees the worker's superglobals, and $GLOBALS is its global scope
--FILE--
<?php
$r = new brenvix\Runtime();
var_dump($r->enter(function () {
    return [is_array($_SERVER), is_array($_ENV), is_array($_GET), is_array($_REQUEST), is_array($GLOBALS)];
}));
$r->enter(function () { $GLOBALS['shared'] = 'set through $GLOBALS'; });
var_dump($r->enter(function () { global $shared; return $shared; }));
var_dump(isset($shared));
$r->close();
?>
--EXPECT--
array(5) {
  [0]=>
  bool(true)
  [1]=>
  bool(true)
  [2]=>
  bool(true)
  [3]=>
  bool(true)
  [4]=>
  bool(true)
}
string(20) "set through $GLOBALS"
bool(false)
