--TEST--
A worker thread that cannot be created is reported, and the script goes on
--SKIPIF--
<?php
if (getenv('USE_ZEND_ALLOC') === '0') {
    die('skip valgrind gives threads stacks of its own');
}
if (trim((string) shell_exec('ulimit -s 1000000000 2>/dev/null && echo ok')) !== 'ok') {
    die('skip needs a shell that can raise the stack limit');
}
?>
--FILE--
<?php
/* The child runs with a stack limit so large that the default stack of a
 * new thread cannot be mapped; it loads the module this process loaded. */
preg_match('~\s(/\S*brenvix\.so)$~m', file_get_contents('/proc/self/maps'), $m);
$code = <<<'PHP'
for ($i = 0; $i < 3; $i++) {
    try {
        $r = new brenvix\Runtime(['memory_limit' => '8M']);
        echo "created\n";
    } catch (brenvix\Exception $e) {
        echo get_class($e), ': ', $e->getMessage(), ' (code ', $e->getCode(), ")\n";
    }
}
var_dump(isset($r));
echo "goes on\n";
PHP;
echo shell_exec('ulimit -s 1000000000; ' . escapeshellarg(PHP_BINARY) . ' -n -d extension=' . escapeshellarg($m[1])
    . ' -r ' . escapeshellarg($code) . ' 2>&1');
?>
--EXPECT--
brenvix\Exception: cannot create brenvix thread (code 0)
brenvix\Exception: cannot create brenvix thread (code 0)
brenvix\Exception: cannot create brenvix thread (code 0)
bool(false)
goes on
