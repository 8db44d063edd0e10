--TEST--
Bailouts beside channels: a job that exits lets go of its channels, and a channel a job made ends as its worker's request ends with a later bailout
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime();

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
--EXPECT--
exit: brenvix bailed out
owner alone: brenvix channel closed, at once
made by a job: before
a later job: brenvix bailed out
after the worker's request ended: brenvix channel closed
