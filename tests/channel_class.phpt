--TEST--
brenvix\Channel: a final class that cannot be cloned or made without its constructor; send() takes a value
--FILE--
<?php
$class = new ReflectionClass('brenvix\Channel');
var_dump($class->isFinal(), $class->isInternal(), $class->isCloneable());
foreach ($class->getMethods() as $method) {
    printf("%s(%d of %d)\n", $method->getName(), $method->getNumberOfRequiredParameters(), $method->getNumberOfParameters());
}
function attempt(callable $call) {
    try {
        $value = $call();
        return 'returned ' . var_export($value, true);
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage();
    }
}
$calls = [
    'bare'          => function () use ($class) { return $class->newInstanceWithoutConstructor(); },
    'too many'      => function () { $c = new brenvix\Channel(1); return $c->send(1, 2, 3); },
    'no value'      => function () { $c = new brenvix\Channel(1); return $c->send(); },
];
foreach ($calls as $name => $call) {
    printf("%-13s %s\n", $name, attempt($call));
}
?>
--EXPECTF--
bool(true)
bool(true)
bool(false)
__construct(0 of 1)
send(1 of 2)
recv(0 of 1)
close(0 of %d)
bare          ReflectionException: Class brenvix\Channel is an internal class marked as final that cannot be instantiated without invoking its constructor
too many      brenvix\Exception: value, or value and timeout expected
no value      brenvix\Exception: value, or value and timeout expected
