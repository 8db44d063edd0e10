--TEST--
unserialize() in a worker that disables classes makes no object of a disabled class, nor of a user class descended from one
--FILE--
<?php
class Plain { public $a = 1; }
/* as every engine writes an object without properties */
$arrays = 'O:11:"ArrayObject":0:{}';
$data = [$arrays, serialize(new ArrayIterator([2])), serialize([new Plain, new stdClass]), "a:1:{i:0;$arrays}"];

$r = new brenvix\Runtime(['disable_classes' => 'ArrayObject,SplFileObject']);
$made = $r->enter(function ($arrays, $sibling, $plain, $nested) {
    eval('class Sub extends ArrayObject {} final class Deeper extends Sub {} class Plain { public $a = 1; }
        class Name { private $calls = 0; function __toString() { return $this->calls++ ? "stdClass" : "ArrayObject"; } }');
    $all = true;
    $named = 'ArrayObject';
    $cases = [
        'disabled'          => [$arrays, []],
        'no options'        => [$arrays],
        'allowed by name'   => [$arrays, ['allowed_classes' => ['ArrayObject', 'Plain']]],
        'allowed: true'     => [$arrays, ['allowed_classes' => true, 'max_depth' => 4]],
        'allowed: false'    => [$arrays, ['allowed_classes' => false]],
        'true by reference' => [$arrays, ['allowed_classes' => &$all]],
        'name by reference' => [$arrays, ['allowed_classes' => [&$named]]],
        'name as object'    => [$arrays, ['allowed_classes' => [new Name]]],
        'nested'            => [$nested, []],
        'user subclass'     => ['O:3:"Sub":0:{}', []],
        'deeper subclass'   => ['O:6:"DEEPER":0:{}', ['allowed_classes' => ['deeper']]],
        'sibling'           => [$sibling, []],
        'others'            => [$plain, ['allowed_classes' => ['plain', 'stdClass']]],
        'autoloaded'        => ['O:8:"Autoload":0:{}', ['allowed_classes' => ['Autoload']]],
    ];
    /* a class the worker does not have yet could extend a disabled one */
    eval('spl_autoload_register(function ($class) { eval("class $class extends ArrayObject {}"); });');
    $out = [];
    foreach ($cases as $name => $args) {
        $value = unserialize(...$args);
        /* is_object() is false for an incomplete object before 7.2 */
        $out[] = str_pad($name, 18) . (is_array($value) ? implode(', ', array_map('get_class', $value))
            : get_class($value) . ($value instanceof Countable ? ' (countable)' : ''));
    }
    return $out;
}, $data);
echo implode("\n", $made), "\n";

/* what the engine refuses, it refuses alike */
$refused = function () {
    $out = [];
    foreach ([[''], ['x', ['allowed_classes' => 'ArrayObject']], ['x', 5]] as $args) {
        try {
            $out[] = var_export(@unserialize(...$args), true) . ' ' . (error_get_last()['message'] ?? '');
        } catch (Throwable $e) {
            $out[] = get_class($e) . ': ' . $e->getMessage();
        }
        error_clear_last();
    }
    return $out;
};
var_dump($r->enter($refused) === $refused());
$r->close();
?>
--EXPECT--
disabled          __PHP_Incomplete_Class
no options        __PHP_Incomplete_Class
allowed by name   __PHP_Incomplete_Class
allowed: true     __PHP_Incomplete_Class
allowed: false    __PHP_Incomplete_Class
true by reference __PHP_Incomplete_Class
name by reference __PHP_Incomplete_Class
name as object    __PHP_Incomplete_Class
nested            __PHP_Incomplete_Class
user subclass     __PHP_Incomplete_Class
deeper subclass   __PHP_Incomplete_Class
sibling           ArrayIterator (countable)
others            Plain, stdClass
autoloaded        __PHP_Incomplete_Class
bool(true)
