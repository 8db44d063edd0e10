--TEST--
A failed job's "brenvix bailed out" has a previous exception that says why: the job's uncaught exception, its fatal error, or its exit()
--INI--
display_errors=0
--FILE--
<?php
class Both extends RuntimeException {}
abstract class Unmakeable extends Exception {}
class NotThrowable {}

$r = new brenvix\Runtime(['display_errors' => '0']);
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
    'an abstract class here' => function () {
        eval('class Unmakeable extends Exception {}');
        throw new Unmakeable('abstract here');
    },
    'a class not throwable here' => function () {
        eval('class NotThrowable extends Exception {}');
        throw new NotThrowable('plain here');
    },
    'a fatal error' => function () { trigger_error('stop here', E_USER_ERROR); },
    'exit with a status' => function () { exit(3); },
    'exit with a text' => function () { exit(''); },
];
foreach ($jobs as $name => $job) {
    try {
        $r->enter($job);
        echo "$name: no failure\n";
    } catch (brenvix\Exception $e) {
        $p = $e->getPrevious();
        printf("%s: %s %d <- %s \"%s\" %d", $name, $e->getMessage(), $e->getCode(),
            get_class($p), $p->getMessage(), $p->getCode());
        if ($p->getFile() === __FILE__ && $p->getLine() !== $e->getLine()) {
            echo ", at line ", $p->getLine();
        }
        echo $p->getTrace() ? ', with its trace' : '', "\n";
    }
}
echo "the next job: ", $r->enter(function () { return 'runs'; }), "\n";
$r->close();
?>
--EXPECT--
an exception the caller has: brenvix bailed out 0 <- RuntimeException "bad thing" 7, at line 8, with its trace
an engine error: brenvix bailed out 0 <- DivisionByZeroError "Division by zero" 0, at line 9, with its trace
a user class of both: brenvix bailed out 0 <- Both "both" 2, at line 12, with its trace
a class of the worker alone: brenvix bailed out 0 <- brenvix\Exception "WorkerOnly: mine" 3, at line 16, with its trace
an abstract class here: brenvix bailed out 0 <- brenvix\Exception "Unmakeable: abstract here" 0, at line 20, with its trace
a class not throwable here: brenvix bailed out 0 <- brenvix\Exception "NotThrowable: plain here" 0, at line 24, with its trace
a fatal error: brenvix bailed out 0 <- brenvix\Exception "stop here" 256, at line 26
exit with a status: brenvix bailed out 0 <- brenvix\Exception "exit(3)" 3
exit with a text: brenvix bailed out 0 <- brenvix\Exception "exit(0)" 0
the next job: runs
