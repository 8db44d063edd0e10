--TEST--
With opcache's JIT on, the JIT stays on with the module loaded, and a runtime that would disable classes is refused while every other setting works
--SKIPIF--
<?php if (!function_exists('opcache_get_status') || !(opcache_get_status(false)['jit']['on'] ?? false)) die('skip opcache\'s JIT is off'); ?>
--FILE--
<?php
var_dump(opcache_get_status(false)['jit']['on']);
$cases = [
    'a string'            => ['disable_classes' => 'SplFileObject'],
    'a list'              => ['disable_classes' => ['ArrayObject', 'SplFileObject']],
    'beside functions'    => ['disable_functions' => 'strrev', 'disable_classes' => 'ArrayObject'],
    'empty'               => ['disable_classes' => ''],
    'commas only'         => ['disable_classes' => ',,'],
    'an empty list'       => ['disable_classes' => []],
    'functions alone'     => ['disable_functions' => 'strrev'],
];
foreach ($cases as $name => $settings) {
    try {
        $r = new brenvix\Runtime($settings);
        /* the name at run time: the optimizer folds a literal function_exists() */
        $use = $r->enter(function ($name) {
            return [count(new ArrayObject([1, 2])), function_exists($name)];
        }, ['strrev']);
        $r->close();
        printf("%-18s runs: %s\n", $name, json_encode($use));
    } catch (brenvix\Exception $e) {
        printf("%-18s %s\n", $name, $e->getMessage());
    }
}
$r = new brenvix\Runtime();
var_dump($r->enter(function () { return get_class(new ArrayObject()); }));
$r->close();
?>
--EXPECT--
bool(true)
a string           brenvix cannot disable classes while opcache's JIT is on
a list             brenvix cannot disable classes while opcache's JIT is on
beside functions   brenvix cannot disable classes while opcache's JIT is on
empty              runs: [2,true]
commas only        runs: [2,true]
an empty list      runs: [2,true]
functions alone    runs: [2,false]
string(11) "ArrayObject"
