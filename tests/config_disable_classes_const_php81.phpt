--TEST--
A new in a constant expression (a parameter's default, a static's initial value, a constant; PHP 8.1) makes only an empty object of a class the worker disables, or of a class that extends one, in a job and in what the worker compiles
--SKIPIF--
<?php if (PHP_VERSION_ID < 80100) die('skip new in initializers is PHP 8.1'); ?>
--FILE--
<?php
$r = new brenvix\Runtime(['disable_classes' => 'ArrayObject', 'display_errors' => '0']);
$job = function ($job = new ArrayObject([1, 2])) {
    eval('function d($f = new ArrayObject([1, 2])) { return $f; }
        class Sub extends ArrayObject {
            static function p($x = new parent([1])) { return $x; }
            static function s($x = new self([1])) { return $x; }
            static function named($x = new Sub([1])) { return $x; }
        }
        const C = new ArrayObject([3]);
        function st() { static $s = new ArrayObject([4]); return $s; }
        function missing($x = new NoSuchClass) { return $x; }
        function fine($x = new ArrayIterator([5, 6])) { return $x; }
        function note($no, $message) { $GLOBALS[\'warned\'][] = $message; return true; }');
    $GLOBALS['warned'] = [];
    set_error_handler('note');
    $out = [];
    foreach (['the job' => $job, 'default' => d(), 'parent' => Sub::p(), 'self' => Sub::s(), 'subclass' => Sub::named(),
              'constant' => C, 'static' => st(), 'not disabled' => fine()] as $case => $made) {
        $out[] = sprintf('%-12s %s: %s', $case, get_class($made), method_exists($made, 'count') ? count($made) : 'empty');
    }
    try {
        missing();
    } catch (Error $e) {
        $out[] = 'missing      ' . $e->getMessage();
    }
    foreach (array_count_values($GLOBALS['warned']) as $message => $times) {
        $out[] = "$times x $message";
    }
    return $out;
};
echo implode("\n", $r->enter($job)), "\n";
$r->close();
/* the caller's own */
var_dump(count((function ($x = new ArrayObject([1, 2])) { return $x; })()));
?>
--EXPECT--
the job      ArrayObject: empty
default      ArrayObject: empty
parent       ArrayObject: empty
self         Sub: empty
subclass     Sub: empty
constant     ArrayObject: empty
static       ArrayObject: empty
not disabled ArrayIterator: 2
missing      Class "NoSuchClass" not found
3 x ArrayObject() has been disabled for security reasons
2 x Sub() has been disabled for security reasons
int(2)
