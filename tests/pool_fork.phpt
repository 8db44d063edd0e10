--TEST--
brenvix\Pool across a fork with jobs running and queued: unusable in the child as inherited runtimes are (run(), close(), events(), its futures, which select() gives at once), while a new pool of the child's works; the parent's pool and futures are untouched
--SKIPIF--
<?php if (!function_exists('pcntl_fork')) die('skip pcntl needed'); ?>
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-pool-fork-' . getmypid();
@mkdir($dir);
$p = new brenvix\Pool(2);
$hold = function (string $dir) {
    for ($t = 0; $t < 60000 && !file_exists("$dir/go"); $t++) {
        usleep(1000);
    }
    return 'held';
};
$futures = [$p->run($hold, [$dir]), $p->run($hold, [$dir]), $p->run(function () { return 'queued'; })];
$pid = pcntl_fork();
if ($pid === 0) {
    foreach (['run' => function () use ($p) { $p->run(function () {}); }, 'close' => function () use ($p) { $p->close(); },
              'events' => function () use ($p) { $p->events(); },
              'value' => function () use ($futures) { $futures[2]->value(); }] as $what => $call) {
        try {
            $call();
            echo "child $what: accepted\n";
        } catch (brenvix\Exception $e) {
            echo "child $what: ", $e->getMessage(), "\n";
        }
    }
    echo "child done: ", var_export($futures[2]->done(), true), ", cancel: ", var_export($futures[0]->cancel(), true), "\n";
    /* value() would not wait: select() gives it at once */
    echo "child select: ", var_export(brenvix\Future::select(['held' => $futures[0]]), true), "\n";
    $own = new brenvix\Pool(2);
    echo "child's own pool: ", $own->run(function () { return 'own'; })->value(), "\n";
    exit(0);
}
pcntl_waitpid($pid, $status);
touch("$dir/go");
echo "parent: ", implode(' ', array_map(function ($f) { return $f->value(); }, $futures)), "\n";
$p->close();
unlink("$dir/go");
rmdir($dir);
?>
--EXPECT--
child run: brenvix unusable
child close: brenvix unusable
child events: brenvix unusable
child value: brenvix unusable
child done: false, cancel: false
child select: 'held'
child's own pool: own
parent: held held queued
