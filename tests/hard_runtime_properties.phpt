--TEST--
A runtime has no properties: every way of making, reading or dropping one throws, and ArrayObject cannot write behind them
--FILE--
<?php
class Noisy {
    function __destruct() { echo "Noisy destroyed\n"; }
}
$r = new brenvix\Runtime;
$cases = [
    'write'         => function ($r) { $r->x = new Noisy; },
    'write dynamic' => function ($r) { $n = 'y'; $r->$n = 1; },
    'append'        => function ($r) { $r->list[] = 1; },
    'reference'     => function ($r) { $v = &$r->z; },
    'increment'     => function ($r) { $r->n++; },
    'read'          => function ($r) { return $r->x; },
    'isset'         => function ($r) { return isset($r->x); },
    'empty'         => function ($r) { return empty($r->x); },
    'unset'         => function ($r) { unset($r->x); },
    'exists'        => function ($r) { return property_exists($r, 'x'); },
    'object vars'   => function ($r) { return get_object_vars($r); },
    'array cast'    => function ($r) { return (array) $r; },
    'ArrayObject'   => function ($r) { $a = new ArrayObject($r); $a['x'] = new Noisy; return count($a); },
];
foreach ($cases as $name => $case) {
    try {
        $result = $case($r);
        echo str_pad($name, 14), json_encode($result), "\n";
    } catch (Throwable $e) {
        echo str_pad($name, 14), get_class($e), ": ", $e->getMessage(), "\n";
    }
}
var_dump($r->enter(function () { return 42; }));
$r->close();
echo "done\n";
?>
--EXPECT--
Noisy destroyed
write         Error: brenvix\Runtime object cannot have properties
write dynamic Error: brenvix\Runtime object cannot have properties
append        Error: brenvix\Runtime object cannot have properties
reference     Error: brenvix\Runtime object cannot have properties
increment     Error: brenvix\Runtime object cannot have properties
read          Error: brenvix\Runtime object cannot have properties
isset         Error: brenvix\Runtime object cannot have properties
empty         Error: brenvix\Runtime object cannot have properties
unset         Error: brenvix\Runtime object cannot have properties
exists        false
object vars   []
array cast    []
ArrayObject   InvalidArgumentException: Overloaded object of type brenvix\Runtime is not compatible with ArrayObject
int(42)
done
