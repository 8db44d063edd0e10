--TEST--
A fork with channels open, one of them waited on by a job: in the child every channel is unusable and goes quietly; the parent's channels and jobs go on
--SKIPIF--
<?php if (!function_exists('pcntl_fork')) die('skip pcntl needed'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
$buffered = new brenvix\Channel(4);
$buffered->send('before the fork');
$waited = new brenvix\Channel();
$ready = new brenvix\Channel(1);
$f = $r->run(function ($waited, $ready) {
    $ready->send('waiting');
    return $waited->recv(30);
}, [$waited, $ready]);
$ready->recv(30);
$pid = pcntl_fork();
if ($pid === 0) {
    $out = [];
    foreach (['recv' => function () use ($buffered) { return $buffered->recv(0); }, 'send' => function () use ($waited) { return $waited->send('child'); },
              'close' => function () use ($waited) { return $waited->close(); }] as $name => $call) {
        try {
            $call();
            $out[] = "$name returned";
        } catch (brenvix\Exception $e) {
            $out[] = "$name: " . $e->getMessage();
        }
    }
    $fresh = new brenvix\Channel(1);
    $fresh->send('a channel of the child');
    $out[] = $fresh->recv(0);
    echo 'child: ', implode(', ', $out), "\n";
    unset($buffered, $waited, $f);
    exit(0);
}
pcntl_waitpid($pid, $status);
echo 'child exit: ', pcntl_wexitstatus($status), "\n";
echo 'parent: ', $buffered->recv(0), ', ';
$waited->send('from the parent', 30);
echo $f->value(30), "\n";
$r->close();
?>
--EXPECT--
child: recv: brenvix unusable, send: brenvix unusable, close: brenvix unusable, a channel of the child
child exit: 0
parent: before the fork, from the parent
