--TEST--
A class of the worker's that extends a disabled class is disabled with it: new warns with its name and gives an empty object, whose constructor never runs
--FILE--
<?php
$file = __DIR__ . '/config_disable_classes_subclass.tmp';
$lib = __DIR__ . '/config_disable_classes_subclass.tmp.php';
file_put_contents($lib, '<?php class Included extends SplFileObject {}');

$r = new brenvix\Runtime(['disable_classes' => 'SplFileObject,ArrayObject', 'display_errors' => '1']);
$job = function ($file, $lib) {
    eval('class Sub extends SplFileObject { function own() { return 1; } }
        class Deeper extends Sub {}
        abstract class Unmade extends ArrayObject {}
        class Sibling extends ArrayIterator {}');
    require_once $lib;
    $out = [];
    $name = 'DEEPER';
    foreach ([new Sub($file, 'w'), new $name($file, 'w'), new Included($file, 'w')] as $made) {
        $out[] = sprintf('%s: %s', get_class($made), json_encode([$made instanceof SplFileObject, $made instanceof Sub,
            method_exists($made, 'fwrite'), get_class_methods($made), get_object_vars($made)]));
    }
    try {
        (new Sub($file, 'w'))->fwrite('x');
    } catch (Error $e) {
        $out[] = $e->getMessage();
    }
    try {
        new Unmade();
    } catch (Error $e) {
        $out[] = $e->getMessage();
    }
    /* internal subclasses work, as in a request that disables their parent */
    $temp = new SplTempFileObject();
    $out[] = 'internal: ' . get_class($temp) . ' ' . $temp->fwrite('abc') . ' ' . count(new Sibling([1, 2]));
    return $out;
};
echo implode("\n", $r->enter($job, [$file, $lib])), "\n";
var_dump(file_exists($file));
try {
    $r->enter(function () { exit(1); });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
/* the request opened again declares its classes anew */
echo implode("\n", $r->enter($job, [$file, $lib])), "\n";
$r->close();
unlink($lib);
?>
--EXPECTF--
Warning: Sub() has been disabled for security reasons in %s on line %d

Warning: Deeper() has been disabled for security reasons in %s on line %d

Warning: Included() has been disabled for security reasons in %s on line %d

Warning: Sub() has been disabled for security reasons in %s on line %d
Sub: [true,true,false,[],[]]
Deeper: [true,true,false,[],[]]
Included: [true,false,false,[],[]]
Call to undefined method Sub::fwrite()
Cannot instantiate abstract class Unmade
internal: SplTempFileObject 3 2
bool(false)
brenvix bailed out

Warning: Sub() has been disabled for security reasons in %s on line %d

Warning: Deeper() has been disabled for security reasons in %s on line %d

Warning: Included() has been disabled for security reasons in %s on line %d

Warning: Sub() has been disabled for security reasons in %s on line %d
Sub: [true,true,false,[],[]]
Deeper: [true,true,false,[],[]]
Included: [true,false,false,[],[]]
Call to undefined method Sub::fwrite()
Cannot instantiate abstract class Unmade
internal: SplTempFileObject 3 2
