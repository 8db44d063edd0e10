--TEST--
brenvix\Channel in one thread: values come out in order and as copies, close() leaves what is left to receive, refused values and arguments throw, and a wait that no other holder can end fails at once
--FILE--
<?php
function attempt(callable $call) {
    try {
        return var_export($call(), true);
    } catch (Throwable $e) {
        return get_class($e) . ': ' . $e->getMessage();
    }
}

$c = new brenvix\Channel(3);
$value = ['a' => [1, 2], 'b' => 'text'];
$c->send($value);
$value['a'][] = 3;                       /* the channel holds a copy */
$c->send(1.5);
$c->send(null);
echo 'full, no other holder: ', attempt(function () use ($c) { return $c->send('more', 5); }), "\n";
echo 'received: ', json_encode([$c->recv(), $c->recv(), $c->recv()]), "\n";
echo 'empty, no other holder: ', attempt(function () use ($c) { return $c->recv(5); }), "\n";

$c->send('left');
$c->close();
$c->close();
echo 'send after close: ', attempt(function () use ($c) { return $c->send('late'); }), "\n";
echo 'recv after close: ', attempt(function () use ($c) { return $c->recv(); }), "\n";
echo 'recv once empty: ', attempt(function () use ($c) { return $c->recv(); }), "\n";

$fh = fopen('php://memory', 'r');
$open = new brenvix\Channel(1);
$refused = [
    'object'          => new stdClass,
    'closure'         => function () { return 1; },
    'nested object'   => [1, ['x' => new ArrayObject]],
    'resource'        => $fh,
    'nested resource' => [[[$fh]]],
    'channel'         => $open,
    'nested channel'  => ['c' => [$open]],
];
foreach ($refused as $name => $v) {
    printf("%-16s %s\n", $name, attempt(function () use ($open, $v) { return $open->send($v); }));
}

$arguments = [
    'capacity -1'    => function () { return new brenvix\Channel(-1); },
    'capacity "2"'   => function () { return new brenvix\Channel("2"); },
    'capacity 1.0'   => function () { return new brenvix\Channel(1.0); },
    'timeout -1'     => function () use ($open) { return $open->recv(-1); },
    'timeout INF'    => function () use ($open) { return $open->send(1, INF); },
    'timeout "1"'    => function () use ($open) { return $open->recv("1"); },
    'constructed'    => function () use ($open) { return $open->__construct(1); },
    'clone'          => function () use ($open) { return clone $open; },
    'serialize'      => function () use ($open) { return serialize($open); },
];
foreach ($arguments as $name => $call) {
    printf("%-16s %s\n", $name, attempt($call));
}
echo 'still open: ', attempt(function () use ($open) { $open->send([1, 'two']); return $open->recv(0); }), "\n";
?>
--EXPECTF--
full, no other holder: brenvix\Exception: brenvix channel closed
received: [{"a":[1,2],"b":"text"},1.5,null]
empty, no other holder: brenvix\Exception: brenvix channel closed
send after close: brenvix\Exception: brenvix channel closed
recv after close: 'left'
recv once empty: brenvix\Exception: brenvix channel closed
object           Error: illegal variable (object) sent through brenvix channel
closure          Error: illegal variable (object) sent through brenvix channel
nested object    Error: illegal variable (object) sent through brenvix channel
resource         Error: illegal variable (resource) sent through brenvix channel
nested resource  Error: illegal variable (resource) sent through brenvix channel
channel          Error: illegal variable (channel) sent through brenvix channel
nested channel   Error: illegal variable (channel) sent through brenvix channel
capacity -1      brenvix\Exception: capacity must be 0 or more
capacity "2"     brenvix\Exception: optional capacity expected
capacity 1.0     brenvix\Exception: optional capacity expected
timeout -1       brenvix\Exception: timeout must be a finite number of seconds, 0 or more
timeout INF      brenvix\Exception: timeout must be a finite number of seconds, 0 or more
timeout "1"      brenvix\Exception: optional timeout in seconds expected
constructed      brenvix\Exception: brenvix already constructed
clone            Error: Trying to clone an uncloneable object of class brenvix\Channel
serialize        Exception: Serialization of 'brenvix\Channel' is not allowed
still open: array (
  0 => 1,
  1 => 'two',
)
