--TEST--
Disabled classes and functions and changed settings stay in their runtime
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; config_isolation.phpt covers earlier engines'); ?>
<?php if (function_exists('opcache_get_status') && (opcache_get_status(false)['jit']['on'] ?? false)) die('skip disable_classes is refused under the JIT; config_disable_classes_jit.phpt covers it'); ?>
--FILE--
<?php
$use = function () {
    $o = new ArrayObject([3, 1, 2]);
    return [count($o), iterator_to_array(new ArrayIterator(['a' => 1])), ini_get('precision')];
};
$sandbox = new brenvix\Runtime([
    'disable_classes' => 'ArrayObject,ArrayObject',
    'disable_functions' => ['iterator_to_array'],
    'precision' => '5',
]);
$other = new brenvix\Runtime();
/* the name is an argument: opcache answers function_exists() of a literal
 * name when it compiles the closure in the owner */
var_dump($sandbox->enter(function ($name) {
    $o = new ArrayObject([1]);
    /* a disabled function is gone: its call throws */
    try {
        $copied = iterator_to_array(new ArrayIterator([1]));
    } catch (Error $e) {
        $copied = $e->getMessage();
    }
    return [get_class($o), class_exists('ArrayObject'), method_exists($o, 'count'),
        function_exists($name), $copied];
}, ['iterator_to_array']));
try {
    $sandbox->enter(function () { return (new ArrayObject([1]))->count(); });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
/* configured settings are locked as system settings; others stay free */
var_dump($sandbox->enter(function () { return [ini_set('precision', '7'), ini_set('default_charset', 'ISO-8859-1')]; }));
var_dump($sandbox->enter(function () { return [ini_get('precision'), ini_get('default_charset')]; }));
var_dump($use() === [3, ['a' => 1], '14']);
var_dump($other->enter($use) === [3, ['a' => 1], '14']);
$sandbox->close();
$fresh = new brenvix\Runtime();
var_dump($fresh->enter($use) === [3, ['a' => 1], '14'], $other->enter($use) === [3, ['a' => 1], '14']);
var_dump($use() === [3, ['a' => 1], '14']);
?>
--INI--
precision=14
display_errors=1
--EXPECTF--
Warning: ArrayObject() has been disabled for security reasons in %s on line %d
array(5) {
  [0]=>
  string(11) "ArrayObject"
  [1]=>
  bool(true)
  [2]=>
  bool(false)
  [3]=>
  bool(false)
  [4]=>
  string(46) "Call to undefined function iterator_to_array()"
}

Warning: ArrayObject() has been disabled for security reasons in %s on line %d

Fatal error: Uncaught Error: Call to undefined method ArrayObject::count() in %s:%d
Stack trace:
#0 [internal function]: \brenvix\Runtime::enter()
#1 {main}
  thrown in %s on line %d
brenvix bailed out
array(2) {
  [0]=>
  bool(false)
  [1]=>
  string(5) "UTF-8"
}
array(2) {
  [0]=>
  string(1) "5"
  [1]=>
  string(10) "ISO-8859-1"
}
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
