--TEST--
A failed job fails its own future alone: value() throws what enter() throws, with the same previous exception, every time it is called
--INI--
display_errors=0
--FILE--
<?php
class Both extends RuntimeException {}

$r = new brenvix\Runtime(['display_errors' => '0', 'memory_limit' => '16M']);
$jobs = [
    'an exception the caller has' => function () { throw new RuntimeException('bad thing', 7); },
    'an engine error' => function () { return intdiv(1, 0); },
    'a user class of both' => function () {
        eval('class Both extends RuntimeException {}');
        throw new Both('both', 2);
    },
    'a class of the worker alone' => function () {
        eval('class WorkerOnly extends Exception {}');
        throw new WorkerOnly('mine', 3);
    },
    'a fatal error' => function () { trigger_error('stop here', E_USER_ERROR); },
    'memory exhausted' => function () { $s = []; for (;;) { $s[] = str_repeat('x', 4096); } },
    'exit with a status' => function () { exit(3); },
    'no failure' => function () { return 'value'; },
];
function outcome(callable $collect) {
    try {
        return 'returned ' . var_export($collect(), true);
    } catch (brenvix\Exception $e) {
        $p = $e->getPrevious();
        $message = preg_replace('/\d+ bytes/', 'N bytes', $p->getMessage());
        // an exit() has no place of its own: its exception is made where the failure is collected
        $at = $p->getFile() === __FILE__ && $p->getLine() < 20 ? ' at line ' . $p->getLine() : '';
        return sprintf('%s %d <- %s "%s" %d%s%s', $e->getMessage(), $e->getCode(), get_class($p),
            $message, $p->getCode(), $at, $p->getTrace() ? ', with its trace' : '');
    }
}
// all queued at once: each failure is its job's alone, the later jobs still run
$futures = [];
if (getenv('USE_ZEND_ALLOC') === '0') {
    unset($jobs['memory exhausted']);   // no memory limit without the engine's allocator (valgrind)
}
foreach ($jobs as $name => $job) {
    $futures[$name] = $r->run($job);
}
foreach ($jobs as $name => $job) {
    $first = outcome([$futures[$name], 'value']);
    $again = outcome([$futures[$name], 'value']);
    $entered = outcome(function () use ($r, $job) { return $r->enter($job); });
    printf("%s: %s%s%s\n", $name, $first, $again === $first ? '' : " / again: $again",
        $entered === $first ? '' : " / enter(): $entered");
}
$r->close();
?>
--EXPECTF--
an exception the caller has: brenvix bailed out 0 <- RuntimeException "bad thing" 7 at line 6, with its trace
an engine error: brenvix bailed out 0 <- DivisionByZeroError "Division by zero" 0 at line 7, with its trace
a user class of both: brenvix bailed out 0 <- Both "both" 2 at line 10, with its trace
a class of the worker alone: brenvix bailed out 0 <- brenvix\Exception "WorkerOnly: mine" 3 at line 14, with its trace
a fatal error: brenvix bailed out 0 <- brenvix\Exception "stop here" 256 at line 16
%r(memory exhausted: brenvix bailed out 0 <- brenvix\\Exception "Allowed memory size of N bytes exhausted.*" 1 at line 17\n)?%rexit with a status: brenvix bailed out 0 <- brenvix\Exception "exit(3)" 3
no failure: returned 'value'
