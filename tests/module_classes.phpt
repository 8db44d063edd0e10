--TEST--
brenvix: the Runtime and Exception classes
--FILE--
<?php
$runtime = new ReflectionClass('brenvix\Runtime');
var_dump($runtime->isFinal(), $runtime->isInternal(), $runtime->isCloneable(), $runtime->getParentClass());
foreach ($runtime->getMethods() as $method) {
    echo $method->getName(), $method->isPublic() ? ' public' : '', $method->isStatic() ? ' static' : '', "\n";
}

$exception = new ReflectionClass('brenvix\Exception');
var_dump($exception->isFinal(), $exception->getParentClass()->getName(), $exception->isSubclassOf('Throwable'));

// An exception thrown by the module carries code 0.
try {
    new brenvix\Runtime(null);
} catch (ErrorException $e) {
    var_dump(get_class($e), $e->getMessage(), $e->getCode(), $e->getPrevious());
}
?>
--EXPECT--
bool(true)
bool(true)
bool(false)
bool(false)
__construct public
enter public
run public
close public
events public
bool(false)
string(14) "ErrorException"
bool(true)
string(17) "brenvix\Exception"
string(37) "optional configuration array expected"
int(0)
NULL
