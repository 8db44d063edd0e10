--TEST--
sockets in jobs on several runtimes at once: a socket pair within a job, a loopback server in the caller that the jobs talk to, errors as in the caller
--SKIPIF--
<?php require __DIR__ . '/ext_calls.inc'; if ($skip = ext_missing(['sockets'])) die($skip); ?>
--FILE--
<?php
require __DIR__ . '/ext_calls.inc';
ext_compare([
    'socket pair' => [function ($message) {
        socket_create_pair(AF_UNIX, SOCK_STREAM, 0, $pair);
        $sent = socket_write($pair[0], $message);
        $read = socket_read($pair[1], 100);
        socket_close($pair[0]);
        $eof = socket_read($pair[1], 100);
        socket_close($pair[1]);
        return [$sent, $read, $eof];
    }, ['across the pair']],
    'datagrams' => [function () {
        $a = socket_create(AF_INET, SOCK_DGRAM, SOL_UDP);
        socket_bind($a, '127.0.0.1', 0);
        socket_getsockname($a, $address, $port);
        $b = socket_create(AF_INET, SOCK_DGRAM, SOL_UDP);
        socket_sendto($b, 'one datagram', 12, 0, '127.0.0.1', $port);
        socket_recvfrom($a, $buffer, 100, 0, $from, $fromPort);
        socket_close($a);
        socket_close($b);
        return [$address, $buffer, $from];
    }, []],
    'errors' => [function () {
        $s = socket_create(AF_INET, SOCK_STREAM, SOL_TCP);
        $listener = socket_create(AF_INET, SOCK_STREAM, SOL_TCP);
        socket_bind($listener, '127.0.0.1', 0);
        socket_getsockname($listener, $address, $port);
        socket_close($listener);
        $connected = @socket_connect($s, '127.0.0.1', $port);
        $error = socket_last_error($s);
        socket_close($s);
        return [$connected, $error === SOCKET_ECONNREFUSED, socket_strerror(SOCKET_ECONNREFUSED)];
    }, []],
]);

echo "-- a loopback server in the caller, four runtimes as its clients at once\n";
$server = socket_create(AF_INET, SOCK_STREAM, SOL_TCP);
socket_bind($server, '127.0.0.1', 0);
socket_listen($server, 8);
socket_getsockname($server, $address, $port);
$client = function ($port, $i) {
    $s = socket_create(AF_INET, SOCK_STREAM, SOL_TCP);
    if (!socket_connect($s, '127.0.0.1', $port)) {
        return socket_strerror(socket_last_error($s));
    }
    socket_write($s, "hello from $i\n");
    $answer = '';
    while (($chunk = socket_read($s, 100)) !== '' && $chunk !== false) {
        $answer .= $chunk;
    }
    socket_close($s);
    return $answer;
};
$runtimes = $futures = [];
for ($i = 0; $i < 4; $i++) {
    $runtimes[$i] = new brenvix\Runtime();
    $futures[$i] = $runtimes[$i]->run($client, [$port, $i]);
}
$heard = [];
for ($i = 0; $i < 4; $i++) {
    $peer = socket_accept($server);
    $line = rtrim(socket_read($peer, 100, PHP_NORMAL_READ));
    $heard[] = $line;
    socket_write($peer, strtoupper($line));
    socket_close($peer);
}
socket_close($server);
sort($heard);
echo implode(', ', $heard), "\n";
foreach ($futures as $i => $future) {
    echo $i, ': ', $future->value(), "\n";
}
foreach ($runtimes as $r) {
    $r->close();
}
?>
--EXPECT--
socket pair: [15,"across the pair",""]
datagrams: ["127.0.0.1","one datagram","127.0.0.1"]
errors: [false,true,"Connection refused"]
-- a loopback server in the caller, four runtimes as its clients at once
hello from 0, hello from 1, hello from 2, hello from 3
0: HELLO FROM 0
1: HELLO FROM 1
2: HELLO FROM 2
3: HELLO FROM 3
