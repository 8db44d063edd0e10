--TEST--
A job cannot change the process's signals, children or identity: those functions warn and give null, and the owner's handlers keep working
--SKIPIF--
<?php if (!function_exists('pcntl_signal') || !function_exists('posix_kill')) die('skip pcntl and posix needed'); ?>
--FILE--
<?php
$pid = posix_getpid();
pcntl_async_signals(true);
$got = 0;
pcntl_signal(SIGUSR1, function () use (&$got) { $got++; });
function await_signal(&$got, $n) {
    for ($i = 0; $i < 1000 && $got < $n; $i++) {
        usleep(10000);
    }
    echo "owner's handler: $got\n";
}
$r = new brenvix\Runtime();

/* called by name in the worker; each would change what the owner has */
$limits = posix_getrlimit();
$limit = function ($value) { return $value === 'unlimited' ? -1 : (int) $value; };
$cases = [
    ['pcntl_signal', [SIGUSR1, SIG_IGN]],
    ['pcntl_signal', [SIGALRM, SIG_DFL]],
    ['pcntl_sigprocmask', [SIG_BLOCK, [SIGUSR1]]],
    ['pcntl_sigwaitinfo', [[SIGUSR1]]],
    ['pcntl_sigtimedwait', [[SIGUSR1], [], 1]],
    ['pcntl_alarm', [1]],
    ['pcntl_fork', []],
    ['pcntl_exec', ['/nonexistent/brenvix']],
    ['pcntl_wait', [0, WNOHANG]],
    ['pcntl_waitpid', [-1, 0, WNOHANG]],
    ['pcntl_setpriority', [0]],
    ['posix_setsid', []],
    ['posix_setpgid', [0, 0]],
    ['posix_setuid', [posix_getuid()]],
    ['posix_seteuid', [posix_geteuid()]],
    ['posix_setgid', [posix_getgid()]],
    ['posix_setegid', [posix_getegid()]],
    ['posix_initgroups', ['root', posix_getgid()]],
    ['posix_setrlimit', [POSIX_RLIMIT_CORE, $limit($limits['soft core']), $limit($limits['hard core'])]],
    ['dl', ['sockets.so']],
];
if (function_exists('pcntl_unshare')) {
    $cases[] = ['pcntl_unshare', [0]];
}
$refused = $r->enter(function (array $cases) {
    $seen = [];
    foreach ($cases as list($name, $args)) {
        error_clear_last();
        $value = @$name(...$args);
        $error = error_get_last();
        if ($value !== null || $error['message'] !== "$name() cannot be used in a brenvix job" || $error['type'] !== E_WARNING) {
            $seen[] = "$name: " . var_export($value, true) . ', ' . $error['message'];
        }
    }
    return $seen;
}, [$cases]);
var_dump($refused);

/* called as compiled in the owner, with the warning shown */
var_dump($r->enter(function () {
    return [pcntl_signal(SIGUSR1, SIG_IGN), pcntl_alarm(1), pcntl_fork()];
}));
/* what stays the worker's own, or only sends */
var_dump($r->enter(function ($pid) {
    return [posix_getpid() === $pid, pcntl_async_signals(), pcntl_signal_dispatch(), posix_kill($pid, 0)];
}, [$pid]));

/* no alarm was set, and the owner's handler still runs, also once closed */
var_dump(pcntl_alarm(0));
posix_kill($pid, SIGUSR1);
await_signal($got, 1);
$r->enter(function ($pid) { posix_kill($pid, SIGUSR1); }, [$pid]);
await_signal($got, 2);
$r->close();
posix_kill($pid, SIGUSR1);
await_signal($got, 3);
?>
--EXPECTF--
array(0) {
}

Warning: pcntl_signal() cannot be used in a brenvix job in %s on line %d

Warning: pcntl_alarm() cannot be used in a brenvix job in %s on line %d

Warning: pcntl_fork() cannot be used in a brenvix job in %s on line %d
array(3) {
  [0]=>
  NULL
  [1]=>
  NULL
  [2]=>
  NULL
}
array(4) {
  [0]=>
  bool(true)
  [1]=>
  bool(false)
  [2]=>
  bool(true)
  [3]=>
  bool(true)
}
int(0)
owner's handler: 1
owner's handler: 2
owner's handler: 3
