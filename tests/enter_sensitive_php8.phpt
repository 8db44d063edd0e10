--TEST--
Parameters of the closure marked #[SensitiveParameter] stay hidden in the job's backtraces, and their values never reach the caller through a failure
--SKIPIF--
<?php if (PHP_VERSION_ID < 80200) die('skip 8.2 and later'); ?>
--INI--
zend.exception_ignore_args=0
--FILE--
<?php
$r = new brenvix\Runtime(['display_errors' => '1', 'zend.exception_ignore_args' => '0']);
$jobs = [
    'thrown'    => function ($user, #[SensitiveParameter] $password, #[Unknown] #[\SensitiveParameter] ...$rest) {
        throw new RuntimeException('denied');
    },
    'backtrace' => function ($user, #[SensitiveParameter] $password) {
        $args = debug_backtrace()[0]['args'];
        foreach ($args as &$arg) {
            $arg = is_object($arg) ? get_class($arg) : $arg;
        }
        return $args;
    },
    'unmarked'  => function ($user, $password) {
        throw new RuntimeException('plain');
    },
];
$args = ['user', 'hunter2', 'hunter3'];
foreach ($jobs as $name => $job) {
    foreach (['enter' => fn () => $r->enter($job, $args), 'run' => fn () => $r->run($job, $args)->value(), 'owner' => fn () => $job(...$args)] as $how => $call) {
        ob_start();
        try {
            $result = json_encode($call());
        } catch (Throwable $e) {
            $failure = $e->getPrevious() ?? $e;
            $result = json_encode($failure->getTrace()[0]['args']);
        }
        $shown = ob_get_clean();
        /* what the worker displayed of its uncaught exception */
        preg_match('/#0 .*/', $shown, $frame);
        printf("%-9s %-5s %s %s\n", $name, $how, $result, $frame[0] ?? '');
    }
}
$r->close();
?>
--EXPECT--
thrown    enter ["user",true,true] #0 [internal function]: \brenvix\Runtime::enter('user', Object(SensitiveParameterValue), Object(SensitiveParameterValue))
thrown    run   ["user",true,true] #0 [internal function]: \brenvix\Runtime::enter('user', Object(SensitiveParameterValue), Object(SensitiveParameterValue))
thrown    owner ["user",{},{}] 
backtrace enter ["user","SensitiveParameterValue","hunter3"] 
backtrace run   ["user","SensitiveParameterValue","hunter3"] 
backtrace owner ["user","SensitiveParameterValue","hunter3"] 
unmarked  enter ["user","hunter2","hunter3"] #0 [internal function]: \brenvix\Runtime::enter('user', 'hunter2', 'hunter3')
unmarked  run   ["user","hunter2","hunter3"] #0 [internal function]: \brenvix\Runtime::enter('user', 'hunter2', 'hunter3')
unmarked  owner ["user","hunter2","hunter3"] 
