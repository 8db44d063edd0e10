--TEST--
8.4: property hooks, asymmetric visibility, lazy objects, #[\Deprecated], new without parentheses and the new array functions, in jobs and as entries
--SKIPIF--
<?php if (PHP_VERSION_ID < 80400) die('skip 8.4 and later'); ?>
--INI--
display_errors=1
error_reporting=-1
--FILE--
<?php
class Point
{
    public int $x {
        get => 42;
    }
    public int $y = 2 {
        get => $this->y * 10;
        set => $value + 1;
    }
}
class Point3 extends Point
{
    public int $x {
        get => parent::$x::get() + 1;
    }
}
class Box
{
    public $v = 1;
}

$r = new brenvix\Runtime(['display_errors' => '1', 'error_reporting' => '-1']);

echo "-- the worker's own classes\n";
var_dump($r->enter(function () {
    require_once __DIR__ . '/php84_worker.inc';
    $t = new Temperature();
    $t->fahrenheit = 212;
    try {
        $t->celsius = 5;
    } catch (Error $e) {
        $refused = $e->getMessage();
    }
    return [$t->celsius, $t->fahrenheit, $refused, new ArrayObject([1, 2, 3])->count(),
        array_find([1, 2, 3, 4], 'brenvix_big'), array_find_key(['a' => 1, 'b' => 5], 'brenvix_big'),
        array_any([1, 2], 'brenvix_big'), array_all([3, 4], 'brenvix_big'), brenvix_old_api()];
}));

echo "-- lazy objects\n";
$lazy = (new ReflectionClass(Box::class))->newLazyGhost(function ($box) { echo "the owner's initialised\n"; });
try {
    $r->enter(function ($x) { return 1; }, [[$lazy]]);
} catch (Error $e) {
    echo $e->getMessage(), "\n";
}
var_dump((new ReflectionClass(Box::class))->isUninitializedLazyObject($lazy));
var_dump($r->enter(function () {
    require_once __DIR__ . '/php84_worker.inc';
    return [(new ReflectionClass(Temperature::class))->newLazyGhost('brenvix_initialise')];
}));
var_dump($r->enter(function () {
    require_once __DIR__ . '/php84_worker.inc';
    $ghost = (new ReflectionClass(Temperature::class))->newLazyGhost('brenvix_initialise');
    return $ghost->celsius;
}));

echo "-- hooks as entries\n";
$hook = function (string $class, string $property, PropertyHookType $type) {
    return (new ReflectionProperty($class, $property))->getHook($type)->getClosure(new $class());
};
$entries = [
    'get, no object'        => [$hook(Point::class, 'x', PropertyHookType::Get), []],
    'get of the object'     => [$hook(Point::class, 'y', PropertyHookType::Get), []],
    'set'                   => [$hook(Point::class, 'y', PropertyHookType::Set), [5]],
    "the parent's hook"     => [$hook(Point3::class, 'x', PropertyHookType::Get), []],
];
foreach ($entries as $name => [$entry, $args]) {
    try {
        $result = var_export($r->enter($entry, $args), true);
    } catch (Error $e) {
        $result = $e->getMessage();
    }
    echo "$name: $result\n";
}

echo "-- #[\\Deprecated] on the entry\n";
var_dump($r->enter(#[\Deprecated] function () { return 'ran'; }));
set_error_handler(function ($type, $message) { throw new ErrorException($message); }, E_USER_DEPRECATED | E_DEPRECATED);
try {
    $r->enter(#[\Deprecated] function () { echo "not run\n"; });
} catch (ErrorException $e) {
    echo "thrown: ", $e->getMessage(), "\n";
}
restore_error_handler();
var_dump($r->enter(function () { return 'usable'; }));
$r->close();
?>
--EXPECTF--
-- the worker's own classes

Deprecated: Function brenvix_old_api() is deprecated since 1.0, use brenvix_new_api() in %s on line %d
array(9) {
  [0]=>
  float(100)
  [1]=>
  float(212)
  [2]=>
  string(75) "Cannot modify private(set) property Temperature::$celsius from global scope"
  [3]=>
  int(3)
  [4]=>
  int(3)
  [5]=>
  string(1) "b"
  [6]=>
  bool(false)
  [7]=>
  bool(true)
  [8]=>
  string(3) "old"
}
-- lazy objects
illegal variable (object) passed to brenvix at argument 1
bool(true)
array(1) {
  [0]=>
  bool(true)
}
initialised in the worker
float(0)
-- hooks as entries
get, no object: 42
get of the object: illegal entry point (method using $this) passed to brenvix
set: illegal entry point (method using $this) passed to brenvix
the parent's hook: illegal entry point (method using $this) passed to brenvix
-- #[\Deprecated] on the entry

Deprecated: Function {closure:%s:%d}() is deprecated in %s on line %d
string(3) "ran"
thrown: Function {closure:%s:%d}() is deprecated
string(6) "usable"
