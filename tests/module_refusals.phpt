--TEST--
brenvix: a runtime cannot be cloned, serialized or unserialized
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80100) die('skip before 8.1; module_refusals_php8.phpt covers 8.1 and later'); ?>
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

$runtime = new brenvix\Runtime;
$cases = [
    'clone' => function () use ($runtime) { return clone $runtime; },
    'serialize' => function () use ($runtime) { return serialize($runtime); },
    'serialize in an array' => function () use ($runtime) { return serialize([1, $runtime]); },
    'unserialize C:' => function () { return unserialize('C:15:"brenvix\Runtime":0:{}'); },
    'unserialize O:' => function () { return @unserialize('O:15:"brenvix\Runtime":0:{}'); },
];
foreach ($cases as $name => $call) {
    echo "$name: ", attempt($call), "\n";
}

// The original is untouched by all of it.
var_dump($runtime->enter(function () { return 'still works'; }));
var_dump($runtime->close());
?>
--EXPECT--
clone: Error: Trying to clone an uncloneable object of class brenvix\Runtime
serialize: Exception: Serialization of 'brenvix\Runtime' is not allowed
serialize in an array: Exception: Serialization of 'brenvix\Runtime' is not allowed
unserialize C:: Exception: Unserialization of 'brenvix\Runtime' is not allowed
unserialize O:: returned false
string(11) "still works"
NULL
