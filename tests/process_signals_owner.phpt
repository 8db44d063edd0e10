--TEST--
Signals sent to the process reach the owner, which blocks, collects or handles them while runtimes are open
--SKIPIF--
<?php if (!function_exists('pcntl_sigtimedwait') || !function_exists('posix_kill')) die('skip pcntl and posix needed'); ?>
--FILE--
<?php
$pid = posix_getpid();
$r = new brenvix\Runtime();
$other = new brenvix\Runtime();
var_dump($r->enter(function () { return 'open'; }));

/* blocked by the owner: pending until it collects it, whoever sent it */
pcntl_sigprocmask(SIG_BLOCK, [SIGTERM]);
posix_kill($pid, SIGTERM);
var_dump(pcntl_sigtimedwait([SIGTERM], $info, 10));
var_dump($r->enter(function ($pid) { return posix_kill($pid, SIGTERM); }, [$pid]));
var_dump(pcntl_sigtimedwait([SIGTERM], $info, 10));
pcntl_sigprocmask(SIG_UNBLOCK, [SIGTERM]);

/* handled by the owner, sent by jobs of either runtime */
pcntl_async_signals(true);
$got = [SIGUSR1 => 0, SIGUSR2 => 0];
$count = function ($signo) use (&$got) { $got[$signo]++; };
pcntl_signal(SIGUSR1, $count);
pcntl_signal(SIGUSR2, $count);
/* a signal to another thread comes shortly after its sending: wait for
 * it, boundedly */
function await_signals(array &$got, $n) {
    for ($i = 0; $i < 1000 && min($got) < $n; $i++) {
        usleep(10000);
    }
}
$send = function ($pid) {
    posix_kill($pid, SIGUSR1);
    posix_kill($pid, SIGUSR2);
    return 'sent';
};
for ($round = 1; $round <= 10; $round++) {
    ($round % 2 ? $r : $other)->enter($send, [$pid]);
    await_signals($got, $round);
}
var_dump($got);
$r->close();
/* a runtime made while the owner handles them */
$late = new brenvix\Runtime();
var_dump($late->enter($send, [$pid]));
await_signals($got, 11);
$late->close();
$other->close();
posix_kill($pid, SIGUSR1);
posix_kill($pid, SIGUSR2);
await_signals($got, 12);
var_dump($got);
?>
--EXPECT--
string(4) "open"
int(15)
bool(true)
int(15)
array(2) {
  [10]=>
  int(10)
  [12]=>
  int(10)
}
string(4) "sent"
array(2) {
  [10]=>
  int(12)
  [12]=>
  int(12)
}
