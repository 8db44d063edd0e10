--TEST--
A worker that disables many functions and then declares many (the engine's table grows in the middle of the request): every one of those functions goes with its request, and a disabled class stays disabled in each of them
--FILE--
<?php
$names = array_slice(array_values(array_filter(get_defined_functions()['internal'], function ($f) {
    return strpos($f, 'str') === 0 || strpos($f, 'array_') === 0;
})), 0, 120);
$r = new brenvix\Runtime(['disable_classes' => 'ArrayObject', 'disable_functions' => $names, 'display_errors' => '0']);
echo 'live objects: ', $r->enter(function () {
    $code = '';
    for ($i = 0; $i < 6000; $i++) {
        $code .= "function f$i() { return new ArrayObject([1]); }\n";
    }
    eval($code);
    $live = 0;
    for ($i = 0; $i < 6000; $i++) {
        $live += method_exists(('f' . $i)(), 'count') ? 1 : 0;
    }
    return $live;
}), "\n";
try {
    $r->enter(function () { exit(1); });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo 'next request: ', $r->enter(function () { return function_exists('f0') || function_exists('f5999') ? 'kept them' : 'fresh'; }), "\n";
$r->close();
?>
--EXPECT--
live objects: 0
brenvix bailed out
next request: fresh
