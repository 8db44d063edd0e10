--TEST--
With opcache's JIT on, the JIT stays on with the module loaded, and a runtime disables classes as without it, in the job and in what it compiles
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
    'an empty list'       => ['disable_classes' => []],
];
foreach ($cases as $name => $settings) {
    $r = new brenvix\Runtime($settings + ['display_errors' => '0']);
    $use = $r->enter(function () {
        $made = [];
        foreach ([new ArrayObject([1, 2]), eval('return new ArrayObject([1, 2]);')] as $object) {
            $made[] = method_exists($object, 'count') ? count($object) : 'empty';
        }
        return $made;
    });
    $r->close();
    printf("%-18s %s\n", $name, json_encode($use));
}
/* the owner's own objects, with its JIT */
var_dump(count(new ArrayObject([1, 2, 3])), opcache_get_status(false)['jit']['on']);
?>
--EXPECT--
bool(true)
a string           [2,2]
a list             ["empty","empty"]
beside functions   ["empty","empty"]
empty              [2,2]
an empty list      [2,2]
int(3)
bool(true)
