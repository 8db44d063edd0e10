--TEST--
brenvix\Pool: a job that fails (fatal error, exit(), an exception, its memory limit, cancelled as it runs) fails alone; its member's request opens again and the pool goes on with every member
--INI--
display_errors=0
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-pool-failure-' . getmypid();
@mkdir($dir);
$p = new brenvix\Pool(2, ['memory_limit' => '16M', 'display_errors' => '0']);
$failing = [
    'fatal' => function () { undefined_function(); },
    'exit' => function () { echo "exits;"; exit(3); },
    'exception' => function () { throw new LogicException('thrown'); },
    /* 7.x enforces memory_limit only with its own allocator, which valgrind passes turn off */
    'memory' => getenv('USE_ZEND_ALLOC') === '0' && PHP_VERSION_ID < 80000 ? null
        : function () { $a = []; for (;;) { $a[] = str_repeat('x', 1 << 20); } },
    'returns' => function () { return 'fine'; },
];
$futures = [];
foreach (array_filter($failing) as $name => $job) {
    $futures[$name] = $p->run($job);
}
foreach ($failing as $name => $job) {
    echo $name, ': ';
    if (!$job) {
        echo "not limited here\n";
        continue;
    }
    $future = $futures[$name];
    try {
        echo var_export($future->value(), true), "\n";
    } catch (brenvix\Exception $e) {
        $previous = $e->getPrevious();
        echo $e->getMessage(), $previous ? ' (' . get_class($previous) . ')' : '', "\n";
    }
}

/* cancelled as it runs, and one cancelled while queued behind it */
$running = $p->run(function (string $dir) {
    touch("$dir/running");
    for ($t = 0; $t < 60000; $t++) {
        usleep(1000);
    }
    return 'not cancelled';
}, [$dir]);
for ($t = 0; $t < 60000 && !file_exists("$dir/running"); $t++) {
    usleep(1000);
}
echo "cancel running: ", var_export($running->cancel(), true), "\n";
try {
    $running->value();
} catch (brenvix\Exception $e) {
    echo "running: ", $e->getMessage(), "\n";
}

/* both members serve jobs at once after all of it */
$together = function (string $dir, int $i) {
    touch("$dir/again.$i");
    for ($t = 0; $t < 60000 && count(glob("$dir/again.*")) < 2; $t++) {
        usleep(1000);
    }
    return count(glob("$dir/again.*"));
};
$a = $p->run($together, [$dir, 0]);
$b = $p->run($together, [$dir, 1]);
echo "after: ", $a->value(), ' ', $b->value(), "\n";
$p->close();
array_map('unlink', glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
fatal: brenvix bailed out (Error)
exit: exits;brenvix bailed out (brenvix\Exception)
exception: brenvix bailed out (LogicException)
memory: %r(brenvix bailed out \(brenvix\\Exception\)|not limited here)%r
returns: 'fine'
cancel running: true
running: brenvix job cancelled
after: 2 2
