--TEST--
dl() is refused in a job, before any file is looked for; the worker goes on after a bailout and closes
--FILE--
<?php
$r = new brenvix\Runtime();
var_dump($r->enter(function () { return dl('sockets.so'); }));
var_dump($r->enter(function () { return [dl('mbstring.so'), dl('/nonexistent/brenvix.so')]; }));
try {
    $r->enter(function () {
        dl('sockets.so');
        exit(1);
    });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
var_dump($r->enter(function () { return 'after'; }));
var_dump($r->close());
/* the owner's own dl() is the engine's */
var_dump(dl('/nonexistent/brenvix.so'));
?>
--EXPECTF--
Warning: dl() cannot be used in a brenvix job in %s on line %d
NULL

Warning: dl() cannot be used in a brenvix job in %s on line %d

Warning: dl() cannot be used in a brenvix job in %s on line %d
array(2) {
  [0]=>
  NULL
  [1]=>
  NULL
}

Warning: dl() cannot be used in a brenvix job in %s on line %d
brenvix bailed out
string(5) "after"
NULL

Warning: dl(): %s
bool(false)
