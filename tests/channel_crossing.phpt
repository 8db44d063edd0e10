--TEST--
A channel crosses as itself: passed as an argument, bound with use, returned, or inside arrays, to enter() and run() and back, it is the same channel in every thread; a job's send() refuses what the owner's does
--FILE--
<?php
function bound(brenvix\Channel $c) {
    return function ($tag) use ($c) { $c->send("use $tag"); return $tag; };
}
$c = new brenvix\Channel(8);
$r = new brenvix\Runtime();

$r->enter(function ($c) { $c->send('argument enter'); }, [$c]);
$r->run(function ($c) { $c->send('argument run'); }, [$c])->value();
$r->enter(function ($nest) { $nest['deep'][0]->send('array enter'); }, [['deep' => [$c]]]);
$r->run(function ($nest) { $nest['deep'][0]->send('array run'); }, [['deep' => [$c, $c]]])->value();
$r->enter(bound($c), ['enter']);
$r->run(bound($c), ['run'])->value();
for ($i = 0; $i < 6; $i++) {
    echo $c->recv(5), "\n";
}

/* made in the worker, returned, used by both sides */
$made = $r->enter(function () { $m = new brenvix\Channel(2); $m->send('made in the job'); return $m; });
echo get_class($made), ': ', $made->recv(5), "\n";
$pair = $r->run(function ($c) { return ['one' => $c, 'two' => [$c]]; }, [$c])->value();
$pair['one']->send('returned by run');
echo $pair['two'][0]->recv(5), "\n";
echo $c === $pair['one'] ? 'same object' : 'an object of its own', "\n";

/* what a job may not send */
echo $r->enter(function ($c) {
    $out = [];
    foreach (['object' => new stdClass, 'channel' => [$c], 'resource' => [STDIN ?? fopen('php://memory', 'r')]] as $name => $v) {
        try {
            $c->send($v);
            $out[] = "$name sent";
        } catch (Error $e) {
            $out[] = $e->getMessage();
        }
    }
    return implode("\n", $out);
}, [$c]), "\n";

/* arguments refused by enter() still are, beside a channel */
try {
    $r->enter(function ($c, $o) {}, [$c, new stdClass]);
} catch (Error $e) {
    echo $e->getMessage(), "\n";
}
$r->close();
/* other objects for it are held still: the wait is one that may end */
try {
    $c->recv(0);
} catch (brenvix\Exception $e) {
    echo 'empty: ', $e->getMessage(), "\n";
}
?>
--EXPECT--
argument enter
argument run
array enter
array run
use enter
use run
brenvix\Channel: made in the job
returned by run
an object of its own
illegal variable (object) sent through brenvix channel
illegal variable (channel) sent through brenvix channel
illegal variable (resource) sent through brenvix channel
illegal variable (object) passed to brenvix at argument 2
empty: brenvix timed out
