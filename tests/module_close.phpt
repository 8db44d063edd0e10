--TEST--
brenvix: close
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

// Threads of this process besides the main one.
function workers()
{
    /* a thread just joined may still be listed for a moment */
    $count = count(scandir('/proc/self/task')) - 3;
    for ($i = 0; $i < 1000; $i++) {
        usleep(2000);
        $again = count(scandir('/proc/self/task')) - 3;
        if ($again === $count) {
            break;
        }
        $count = $again;
    }
    return $count;
}

$cases = [
    'no arguments' => [],
    'with arguments' => [1, 'two', [3]],
];

foreach ($cases as $name => $args) {
    echo "$name:\n";
    $runtime = new brenvix\Runtime;
    echo '  workers: ', workers(), "\n";
    echo '  close: ', attempt(function () use ($runtime, $args) { return $runtime->close(...$args); }), "\n";
    echo '  workers: ', workers(), "\n";
    echo '  close again: ', attempt(function () use ($runtime, $args) { return $runtime->close(...$args); }), "\n";
    echo '  enter: ', attempt(function () use ($runtime) {
        return $runtime->enter(function () { return 'ran'; });
    }), "\n";
    echo '  construct: ', attempt(function () use ($runtime) { return $runtime->__construct(); }), "\n";
}

// A closed runtime that ran jobs before.
$runtime = new brenvix\Runtime;
var_dump($runtime->enter(function ($a, $b) { return $a + $b; }, [1, 2]));
var_dump($runtime->close());
echo attempt([$runtime, 'close']), "\n";
?>
--EXPECT--
no arguments:
  workers: 1
  close: returned NULL
  workers: 0
  close again: brenvix\Exception: brenvix unusable
  enter: brenvix\Exception: brenvix unusable
  construct: brenvix\Exception: brenvix already constructed
with arguments:
  workers: 1
  close: returned NULL
  workers: 0
  close again: brenvix\Exception: brenvix unusable
  enter: brenvix\Exception: brenvix unusable
  construct: brenvix\Exception: brenvix already constructed
int(3)
NULL
brenvix\Exception: brenvix unusable
