--TEST--
Bailouts beside channels: a job that exits lets go of its channels, a receive past the job's memory_limit fails that job alone and drops the value, and a channel a job made ends as its worker's request ends with a later bailout
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime(['memory_limit' => '8M']);

/* exit() with the channel held: nothing holds it in the worker afterwards,
 * so the owner's wait, its last holder, fails at once */
$c = new brenvix\Channel();
$f = $r->run(function ($c) { $keep = [$c, $c]; exit(3); }, [$c]);
try { $f->value(30); } catch (brenvix\Exception $e) { echo 'exit: ', $e->getMessage(), "\n"; }
unset($f);
$start = microtime(true);
try {
    $c->recv(20);
} catch (brenvix\Exception $e) {
    echo 'owner alone: ', $e->getMessage(), microtime(true) - $start < 10 ? ', at once' : ', late', "\n";
}

/* a value larger than the job's limit: the job fails, the value is gone */
$big = new brenvix\Channel(2);
$big->send(str_repeat('x', 10 << 20));
$big->send('small');
$f = $r->run(function ($big) { return strlen($big->recv(0)); }, [$big]);
try {
    $f->value(30);
} catch (brenvix\Exception $e) {
    echo 'receive past the limit: ', $e->getMessage(), ': ', $e->getPrevious()->getMessage(), "\n";
}
echo 'next value: ', $r->enter(function ($big) { return $big->recv(0); }, [$big]), "\n";

/* a channel made by a job belongs to the worker's request */
$made = $r->enter(function () { return new brenvix\Channel(4); });
$made->send('before');
echo 'made by a job: ', $r->enter(function ($m) { return $m->recv(0); }, [$made]), "\n";
try { $r->enter(function () { exit(1); }); } catch (brenvix\Exception $e) { echo 'a later job: ', $e->getMessage(), "\n"; }
try {
    $made->send('after');
} catch (brenvix\Exception $e) {
    echo 'after the worker\'s request ended: ', $e->getMessage(), "\n";
}
$r->close();
?>
--EXPECTF--
exit: brenvix bailed out
owner alone: brenvix channel closed, at once
receive past the limit: brenvix bailed out: Allowed memory size of 8388608 bytes exhausted%s
next value: small
made by a job: before
a later job: brenvix bailed out
after the worker's request ended: brenvix channel closed
