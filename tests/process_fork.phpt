--TEST--
In a child forked by the owner, inherited runtimes are unusable and go without a wait; the child's own runtimes work, and the parent's are untouched
--SKIPIF--
<?php if (!function_exists('pcntl_fork') || !function_exists('posix_kill')) die('skip pcntl and posix needed'); ?>
--FILE--
<?php
/* a child that hangs fails the test instead of hanging it */
function reap($pid) {
    for ($i = 0; $i < 6000; $i++) {
        if (pcntl_waitpid($pid, $status, WNOHANG) === $pid) {
            return pcntl_wifexited($status) ? 'exit ' . pcntl_wexitstatus($status) : 'signal ' . pcntl_wtermsig($status);
        }
        usleep(10000);
    }
    posix_kill($pid, SIGKILL);
    pcntl_waitpid($pid, $status);
    return 'hung';
}
function attempt($what, Closure $call) {
    try {
        $call();
        echo "$what: done\n";
    } catch (brenvix\Exception $e) {
        echo "$what: ", $e->getMessage(), "\n";
    }
}

$open = new brenvix\Runtime();
$busy = new brenvix\Runtime(['memory_limit' => '16M']);
$closed = new brenvix\Runtime();
$closed->close();
var_dump($open->enter(function () { return 'before'; }));
$busy->enter(function () { $GLOBALS['kept'] = str_repeat('x', 1000); });

$pid = pcntl_fork();
if ($pid === 0) {
    attempt('inherited enter()', function () use ($open) { $open->enter(function () { return 1; }); });
    attempt('inherited close()', function () use ($open) { $open->close(); });
    attempt('inherited __construct()', function () use ($open) { $open->__construct(); });
    attempt('closed close()', function () use ($closed) { $closed->close(); });
    /* the child's own runtimes, while the inherited ones are still held */
    $own = new brenvix\Runtime();
    $more = new brenvix\Runtime(['memory_limit' => '16M']);
    var_dump($own->enter(function ($a) { return $a * 2; }, [21]));
    var_dump($more->enter(function () { return isset($GLOBALS['kept']) ? 'inherited' : ini_get('memory_limit'); }));
    attempt('bailout in the child', function () use ($own) { $own->enter(function () { exit(1); }); });
    var_dump($own->enter(function () { return 'again'; }));
    $own->close();
    unset($busy);
    echo "child exits\n";
    /* $open, $closed and $more still held */
    exit(0);
}
$status = reap($pid);
echo "child: $status\n";
var_dump($open->enter(function () { return 'after'; }));
var_dump($busy->enter(function () { return strlen($GLOBALS['kept']); }));
$open->close();
$busy->close();
attempt('closed close()', function () use ($closed) { $closed->close(); });
?>
--EXPECT--
string(6) "before"
inherited enter(): brenvix unusable
inherited close(): brenvix unusable
inherited __construct(): brenvix unusable
closed close(): brenvix unusable
int(42)
string(3) "16M"
bailout in the child: brenvix bailed out
string(5) "again"
child exits
child: exit 0
string(5) "after"
int(1000)
closed close(): brenvix unusable
