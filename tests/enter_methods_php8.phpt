--TEST--
Closures of methods as entry points on PHP 8: one of a method that uses $this is refused (a job has no object), others run without their class's scope
--SKIPIF--
<?php if (PHP_VERSION_ID < 80100) die('skip 8.1 and later: enums, first-class callables'); ?>
--FILE--
<?php
trait Named { function traitName() { return $this->name; } }
enum Suit { case Hearts; function label() { return ucfirst($this->name); } static function count() { return 4; } }
class Box {
    use Named;
    public $name = 'box';
    public $items = [1];
    const SIZE = 3;
    private static $secret = 's';
    function read($a) { return $a + count($this->items); }
    function call() { return $this->read(1); }
    function write() { $this->items[] = 2; }
    function increment() { $this->name++; }
    function probe() { return isset($this->items); }
    function drop() { unset($this->items); }
    function itself() { return $this; }
    function guarded() { return isset($this) ? 'object' : 'none'; }
    function plain($a) { return "plain $a " . __METHOD__; }
    static function size() { return self::SIZE; }
    static function secret() { return self::$secret; }
    static function late() { return static::class; }
}

$box = new Box;
$r = new brenvix\Runtime(['display_errors' => '0']);
$cases = [
    'property read'     => $box->read(...),
    'method call'       => Closure::fromCallable([$box, 'call']),
    'property write'    => (new ReflectionMethod(Box::class, 'write'))->getClosure($box),
    'increment'         => $box->increment(...),
    'isset'             => $box->probe(...),
    'unset'             => $box->drop(...),
    '$this itself'      => $box->itself(...),
    'isset($this)'      => $box->guarded(...),
    'trait method'      => $box->traitName(...),
    'enum method'       => Suit::Hearts->label(...),
    'no $this'          => $box->plain(...),
    'static, constant'  => Box::size(...),
    'static, property'  => Box::secret(...),
    'static::class'     => Box::late(...),
    'enum static'       => Suit::count(...),
];
foreach ($cases as $name => $job) {
    foreach (['enter' => fn () => $r->enter($job, [2]), 'run' => fn () => $r->run($job, [2])->value()] as $how => $call) {
        try {
            $result = json_encode($call());
        } catch (Throwable $e) {
            $previous = $e->getPrevious();
            $result = get_class($e) . ': ' . $e->getMessage() . ($previous ? ' <- ' . $previous->getMessage() : '');
        }
        printf("%-17s %-5s %s\n", $name, $how, $result);
    }
}
var_dump($r->enter(function () { return 'still usable'; }), $box->items, $box->name);
$r->close();
?>
--EXPECT--
property read     enter Error: illegal entry point (method using $this) passed to brenvix
property read     run   Error: illegal entry point (method using $this) passed to brenvix
method call       enter Error: illegal entry point (method using $this) passed to brenvix
method call       run   Error: illegal entry point (method using $this) passed to brenvix
property write    enter Error: illegal entry point (method using $this) passed to brenvix
property write    run   Error: illegal entry point (method using $this) passed to brenvix
increment         enter Error: illegal entry point (method using $this) passed to brenvix
increment         run   Error: illegal entry point (method using $this) passed to brenvix
isset             enter Error: illegal entry point (method using $this) passed to brenvix
isset             run   Error: illegal entry point (method using $this) passed to brenvix
unset             enter Error: illegal entry point (method using $this) passed to brenvix
unset             run   Error: illegal entry point (method using $this) passed to brenvix
$this itself      enter Error: illegal entry point (method using $this) passed to brenvix
$this itself      run   Error: illegal entry point (method using $this) passed to brenvix
isset($this)      enter Error: illegal entry point (method using $this) passed to brenvix
isset($this)      run   Error: illegal entry point (method using $this) passed to brenvix
trait method      enter Error: illegal entry point (method using $this) passed to brenvix
trait method      run   Error: illegal entry point (method using $this) passed to brenvix
enum method       enter Error: illegal entry point (method using $this) passed to brenvix
enum method       run   Error: illegal entry point (method using $this) passed to brenvix
no $this          enter "plain 2 Box::plain"
no $this          run   "plain 2 Box::plain"
static, constant  enter 3
static, constant  run   3
static, property  enter brenvix\Exception: brenvix bailed out <- Cannot access "self" when no class scope is active
static, property  run   brenvix\Exception: brenvix bailed out <- Cannot access "self" when no class scope is active
static::class     enter brenvix\Exception: brenvix bailed out <- Cannot use "static" in the global scope
static::class     run   brenvix\Exception: brenvix bailed out <- Cannot use "static" in the global scope
enum static       enter 4
enum static       run   4
string(12) "still usable"
array(1) {
  [0]=>
  int(1)
}
string(3) "box"
