--TEST--
Future::cancel() stops a job running in a fiber, or whose fiber is suspended, and the runtime's next jobs run
--SKIPIF--
<?php if (PHP_VERSION_ID < 80100) die('skip fibers since 8.1'); ?>
--FILE--
<?php
/* a job declares no closure: its fibers run internal functions, or the bootstrap's */
$bootstrap = __DIR__ . '/cancel-fiber.tmp' . '.php';
file_put_contents($bootstrap, '<?php function spin() { for (;;) { } }');
$r = new brenvix\Runtime(['auto_prepend_file' => $bootstrap]);
$jobs = [
    'loop in the fiber' => function () {
        $fiber = new Fiber('spin');
        $fiber->start();
        return 'ended';
    },
    'asleep in the fiber' => function () {
        $fiber = new Fiber('sleep');
        $fiber->start(20);
        return 'ended';
    },
    'nested fibers' => function () {
        $outer = new Fiber('call_user_func');
        $outer->start([new Fiber('usleep'), 'start'], 20000000);
        return 'ended';
    },
    'fiber suspended' => function () {
        $fiber = new Fiber([Fiber::class, 'suspend']);
        $fiber->start(1);
        for (;;) { }
    },
];
foreach ($jobs as $name => $job) {
    $f = $r->run($job);
    usleep(100000);
    $cancel = $f->cancel();
    try {
        $value = $f->value();
    } catch (brenvix\Exception $e) {
        $value = $e->getMessage();
    }
    $next = $r->enter(function () {
        $fiber = new Fiber([Fiber::class, 'suspend']);
        $first = $fiber->start('suspended');
        $fiber->resume('resumed');
        return "$first, " . $fiber->getReturn();
    });
    printf("%-19s cancel: %s, value: %s, next: %s\n", $name, var_export($cancel, true), $value, $next);
}
$r->close();
?>
--CLEAN--
<?php
@unlink(__DIR__ . '/cancel-fiber.tmp' . '.php');
?>
--EXPECT--
loop in the fiber   cancel: true, value: brenvix job cancelled, next: suspended, resumed
asleep in the fiber cancel: true, value: brenvix job cancelled, next: suspended, resumed
nested fibers       cancel: true, value: brenvix job cancelled, next: suspended, resumed
fiber suspended     cancel: true, value: brenvix job cancelled, next: suspended, resumed
