--TEST--
A class disabled in a worker keeps its identity there: subclasses, instanceof and catch work as in a request that disables it, and new gives the engine's empty object
--FILE--
<?php
$probe = function () {
    $out = [];
    $e = new ErrorException("x");
    $out[] = 'subclass instanceof: ' . json_encode($e instanceof Exception);
    try {
        throw new ErrorException("thrown");
    } catch (Exception $c) {
        $out[] = 'caught: ' . get_class($c) . ' ' . $c->getMessage();
    }
    $o = new Exception("ignored", print("argument evaluated\n"));
    $out[] = 'disabled: ' . get_class($o) . ' ' . json_encode([$o instanceof Exception, get_object_vars($o)]);
    try {
        $o->getMessage();
    } catch (Error $err) {
        $out[] = 'method: ' . $err->getMessage();
    }
    try {
        throw $o;
    } catch (Error $err) {
        $out[] = 'throw: ' . $err->getMessage();
    }
    $name = 'ARRAYOBJECT';
    $a = new $name([1, 2, 3]);
    $out[] = 'by name: ' . get_class($a) . ' ' . json_encode([$a instanceof ArrayObject, $a instanceof Countable]);
    $b = new ArrayIterator([1]);
    $out[] = 'sibling: ' . get_class($b) . ' ' . count($b);
    $out[] = 'is_a: ' . json_encode([is_a($e, 'Exception'), is_subclass_of($e, 'exception')]);
    return $out;
};

/* Run in a request with -d disable_classes=Exception,ArrayObject, the probe
 * gives the same lines. */
$classes = 'Exception,ArrayObject';
$job = $probe;
$r = new brenvix\Runtime(['disable_classes' => $classes, 'html_errors' => '0']);
$first = $r->enter($job);
echo implode("\n", $first), "\n";
try {
    $r->enter(function () { exit(); });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo $r->enter($job) === $first ? "the same after a bailout\n" : "changed after a bailout\n";
/* subclasses keep their methods (the engine's own disabling loses some of theirs) */
var_dump($r->enter(function () {
    $e = new LogicException('logic', 3);
    return [get_class($e), $e->getMessage(), $e->getCode(), $e instanceof Exception];
}));
$r->close();
echo "owner: ", get_class(new ArrayObject([])), " ", (new Exception("m"))->getMessage(), "\n";
?>
--EXPECTF--

Warning: Exception() has been disabled for security reasons in %s on line %d
argument evaluated

Warning: ArrayObject() has been disabled for security reasons in %s on line %d
subclass instanceof: true
caught: ErrorException thrown
disabled: Exception [true,[]]
method: Call to undefined method Exception::getMessage()
throw: Cannot throw objects that do not implement Throwable
by name: ArrayObject [true,false]
sibling: ArrayIterator 1
is_a: [true,true]
brenvix bailed out

Warning: Exception() has been disabled for security reasons in %s on line %d
argument evaluated

Warning: ArrayObject() has been disabled for security reasons in %s on line %d
the same after a bailout
array(4) {
  [0]=>
  string(14) "LogicException"
  [1]=>
  string(5) "logic"
  [2]=>
  int(3)
  [3]=>
  bool(true)
}
owner: ArrayObject m
