--TEST--
brenvix: constructor arguments
--FILE--
<?php
function attempt(callable $call)
{
    try {
        return 'returned ' . var_export($call(), true);
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage();
    }
}

$cases = [
    'nothing' => [],
    'empty array' => [[]],
    'ini array' => [['precision' => 10]],
    'null' => [null],
    'string' => ['memory_limit=64M'],
    'integer' => [1],
    'object' => [new stdClass],
    'two arrays' => [[], []],
    'array and null' => [[], null],
];

foreach ($cases as $name => $args) {
    $runtime = null;
    echo "$name: ", attempt(function () use (&$runtime, $args) {
        $runtime = new brenvix\Runtime(...$args);
        return get_class($runtime);
    }), "\n";
    if ($runtime) {
        echo '  enter: ', attempt(function () use ($runtime) {
            return $runtime->enter(function () { return 'ran'; });
        }), "\n";
        echo '  close: ', attempt([$runtime, 'close']), "\n";
    }
}

// No object is left by a refused constructor, nor can one be made without it.
$runtime = 'untouched';
try {
    $runtime = new brenvix\Runtime('nope');
} catch (brenvix\Exception $e) {
}
var_dump($runtime);
echo attempt(function () {
    return (new ReflectionClass('brenvix\Runtime'))->newInstanceWithoutConstructor();
}), "\n";
?>
--EXPECT--
nothing: returned 'brenvix\\Runtime'
  enter: returned 'ran'
  close: returned NULL
empty array: returned 'brenvix\\Runtime'
  enter: returned 'ran'
  close: returned NULL
ini array: returned 'brenvix\\Runtime'
  enter: returned 'ran'
  close: returned NULL
null: brenvix\Exception: optional configuration array expected
string: brenvix\Exception: optional configuration array expected
integer: brenvix\Exception: optional configuration array expected
object: brenvix\Exception: optional configuration array expected
two arrays: brenvix\Exception: optional configuration array expected
array and null: brenvix\Exception: optional configuration array expected
string(9) "untouched"
ReflectionException: Class brenvix\Runtime is an internal class marked as final that cannot be instantiated without invoking its constructor
