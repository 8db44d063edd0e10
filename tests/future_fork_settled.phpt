--TEST--
Futures settled before a fork (run, collected, failed, cancelled) are unusable in the child as pending ones are: value() throws, done() and cancel() give false; the parent's are untouched
--SKIPIF--
<?php if (!function_exists('pcntl_fork')) die('skip pcntl needed'); ?>
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime();
$futures = [
    'ran'       => $r->run(function () { return 'ran'; }),
    'collected' => $r->run(function () { return 'collected'; }),
    'failed'    => $r->run(function () { throw new RuntimeException('failed'); }),
];
$futures['collected']->value();
$r->enter(function () { usleep(100000); });   /* every job above has run */
$futures['cancelled'] = $r->run(function () { usleep(100000); });
$futures['cancelled'] = $r->run(function () { return 'never'; });
$futures['cancelled']->cancel();
function report($who, array $futures) {
    foreach ($futures as $name => $future) {
        try {
            $value = var_export($future->value(), true);
        } catch (brenvix\Exception $e) {
            $value = $e->getMessage();
        }
        printf("%s %s: done %s, cancel %s, value %s\n", $who, $name,
            var_export($future->done(), true), var_export($future->cancel(), true), $value);
    }
}
$pid = pcntl_fork();
if ($pid === 0) {
    report('child', $futures);
    exit(0);
}
pcntl_waitpid($pid, $status);
report('parent', $futures);
$r->close();
?>
--EXPECT--
child ran: done false, cancel false, value brenvix unusable
child collected: done false, cancel false, value brenvix unusable
child failed: done false, cancel false, value brenvix unusable
child cancelled: done false, cancel false, value brenvix unusable
parent ran: done true, cancel false, value 'ran'
parent collected: done true, cancel false, value 'collected'
parent failed: done true, cancel false, value brenvix bailed out
parent cancelled: done true, cancel true, value brenvix job cancelled
