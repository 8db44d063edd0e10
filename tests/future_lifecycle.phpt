--TEST--
Pending jobs across a fork and an exit: a forked child finds the inherited runtime and its futures unusable and leaves them to the parent; an exit lets them run and writes their output
--SKIPIF--
<?php if (!function_exists('pcntl_fork')) die('skip pcntl needed'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
$slow = $r->run(function () { usleep(100000); echo "slow|"; return 'slow'; });
$queued = $r->run(function () { echo "queued|"; return 'queued'; });
$pid = pcntl_fork();
if ($pid === 0) {
    $calls = [
        'value()'  => function () use ($queued) { return $queued->value(); },
        'done()'   => function () use ($queued) { return $queued->done(); },
        'cancel()' => function () use ($queued) { return $queued->cancel(); },
        'run()'    => function () use ($r) { return $r->run(function () {}); },
    ];
    foreach ($calls as $name => $call) {
        try {
            $said = var_export($call(), true);
        } catch (brenvix\Exception $e) {
            $said = $e->getMessage();
        }
        echo "child $name: $said\n";
    }
    exit(0);
}
pcntl_waitpid($pid, $status);
$values = $queued->value() . ' ' . $slow->value();
echo "parent: $values\n";
// left pending at exit: they run, and their output follows the caller's
$r->run(function () { usleep(50000); echo "pending at exit|"; });
$last = $r->run(function () { echo "the last\n"; });
echo "exit\n";
exit(4);
?>
--EXPECT--
child value(): brenvix unusable
child done(): false
child cancel(): false
child run(): brenvix unusable
slow|queued|parent: queued slow
exit
pending at exit|the last
