--TEST--
brenvix\Pool refuses what it cannot be given: sizes, settings, a bootstrap that fails, a job it cannot run (as a runtime's), calls once closed, a second construction, cloning, serializing, a pool in a worker
--INI--
display_errors=0
--FILE--
<?php
function attempt(string $what, Closure $call) {
    try {
        $call();
        echo "$what: accepted\n";
    } catch (Throwable $e) {
        $previous = $e->getPrevious();
        echo "$what: ", get_class($e), ' ', $e->getMessage(), $previous ? ' <- ' . get_class($previous) : '', "\n";
    }
}
$dir = sys_get_temp_dir() . '/brenvix-pool-errors-' . getmypid();
@mkdir($dir);
file_put_contents("$dir/throws.php", '<?php throw new RuntimeException("no bootstrap");');
$cases = [
    'no size' => function () { new brenvix\Pool(); },
    'size 0' => function () { new brenvix\Pool(0); },
    'size -1' => function () { new brenvix\Pool(-1); },
    'size 1025' => function () { new brenvix\Pool(1025); },
    'size PHP_INT_MAX' => function () { new brenvix\Pool(PHP_INT_MAX); },
    'size "two"' => function () { new brenvix\Pool('two'); },
    'size 1.5' => function () { new brenvix\Pool(1.5); },
    'settings not an array' => function () { new brenvix\Pool(1, 'memory_limit=1M'); },
    'a bootstrap that throws' => function () use ($dir) { new brenvix\Pool(3, ['auto_prepend_file' => "$dir/throws.php"]); },
    'run() without a closure' => function () { (new brenvix\Pool(1))->run('strlen'); },
    'run() with an object argument' => function () { (new brenvix\Pool(1))->run(function ($o) {}, [new stdClass()]); },
    'run() once closed' => function () { $p = new brenvix\Pool(1); $p->close(); $p->run(function () {}); },
    'close() once closed' => function () { $p = new brenvix\Pool(1); $p->close(); $p->close(); },
    'constructed twice' => function () { $p = new brenvix\Pool(1); $p->__construct(1); },
    'clone' => function () { $p = new brenvix\Pool(1); clone $p; },
    'serialize' => function () { serialize(new brenvix\Pool(1)); },
    'a pool in a job' => function () {
        $r = new brenvix\Runtime();
        $r->enter(function () { new brenvix\Pool(1); });
    },
];
foreach ($cases as $what => $call) {
    attempt($what, $call);
}
$p = new brenvix\Pool(1);
echo "still serves: ", $p->run(function () { return 'yes'; })->value(), "\n";
unlink("$dir/throws.php");
rmdir($dir);
?>
--EXPECTF--
no size: brenvix\Exception size, or size and settings array expected
size 0: brenvix\Exception pool size must be from 1 to 1024
size -1: brenvix\Exception pool size must be from 1 to 1024
size 1025: brenvix\Exception pool size must be from 1 to 1024
size PHP_INT_MAX: brenvix\Exception pool size must be from 1 to 1024
size "two": brenvix\Exception size, or size and settings array expected
size 1.5: %s
settings not an array: brenvix\Exception size, or size and settings array expected
a bootstrap that throws: brenvix\Exception brenvix bootstrap failed <- RuntimeException
run() without a closure: brenvix\Exception Closure, or Closure and args expected
run() with an object argument: Error illegal variable (object) passed to brenvix at argument 1
run() once closed: brenvix\Exception brenvix unusable
close() once closed: brenvix\Exception brenvix unusable
constructed twice: brenvix\Exception brenvix already constructed
clone: Error Trying to clone an uncloneable object of class brenvix\Pool
serialize: Exception Serialization of 'brenvix\Pool' is not allowed
a pool in a job: brenvix\Exception brenvix bailed out <- brenvix\Exception
still serves: yes
