--TEST--
Values in a channel count against the memory_limit of the request that sent them, a worker's or the owner's, until they are received or the channel goes; a receive past a job's memory_limit fails that job alone and drops the value
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--INI--
memory_limit=32M
--FILE--
<?php
/* a job of a runtime with 16M fills a channel with 4M values: its third fails the job */
$r = new brenvix\Runtime(['memory_limit' => '16M']);
$c = new brenvix\Channel(10);
$f = $r->run(function ($c) {
    $s = str_repeat('x', 4 << 20);
    for ($i = 1; ; $i++) {
        $c->send($s);
        echo "job sent $i\n";
    }
}, [$c]);
try {
    $f->value(30);
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), ': ', $e->getPrevious() ? $e->getPrevious()->getMessage() : '-', "\n";
}
/* the owner is not charged for them: it receives both */
echo 'received ', strlen($c->recv(0)), ' and ', strlen($c->recv(0)), " bytes\n";

/* a value larger than a job's limit: the job fails, the value is gone */
$small = new brenvix\Runtime(['memory_limit' => '4M']);
$c->send(str_repeat('x', 8 << 20));
$c->send('small');
$f = $small->run(function ($c) { return strlen($c->recv(0)); }, [$c]);
try {
    $f->value(30);
} catch (brenvix\Exception $e) {
    echo 'receive past the limit: ', $e->getMessage(), ': ', $e->getPrevious()->getMessage(), "\n";
}
echo 'next value: ', $small->enter(function ($c) { return $c->recv(0); }, [$c]), "\n";

/* the owner's own values: let go of as they are received, or as their channel goes */
$s = str_repeat('y', 8 << 20);
$own = new brenvix\Channel(2);
for ($i = 0; $i < 20; $i++) {
    $own->send($s);
    $own->recv();
}
for ($i = 0; $i < 5; $i++) {
    $dropped = new brenvix\Channel(2);
    $dropped->send($s);
    $dropped->send($s);
    unset($dropped);
}
echo "owner sent 30 values of 8M\n";
$full = new brenvix\Channel(4);
$full->send($s);
$full->send($s);
$full->send($s);
echo "never here\n";
?>
--EXPECTF--
job sent 1
job sent 2

Fatal error: Allowed memory size of 16777216 bytes exhausted (tried to allocate %d bytes) in %s on line %d
brenvix bailed out: Allowed memory size of 16777216 bytes exhausted (tried to allocate %d bytes)
received 4194304 and 4194304 bytes

Fatal error: Allowed memory size of 4194304 bytes exhausted%s
receive past the limit: brenvix bailed out: Allowed memory size of 4194304 bytes exhausted%s
next value: small
owner sent 30 values of 8M

Fatal error: Allowed memory size of 33554432 bytes exhausted (tried to allocate %d bytes) in %s on line %d
