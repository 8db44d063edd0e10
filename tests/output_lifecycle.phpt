--TEST--
What a worker writes as it stops (shutdown functions, destructors of its request) is written by its owner: at close(), at the runtime's destruction, and as the owner's request ends
--FILE--
<?php
// Leaves a shutdown function and a destructor in the worker's request.
function leave(brenvix\Runtime $r, $name)
{
    $r->enter(function ($name) {
        register_shutdown_function('printf', "%s: shutdown function|", $name);
        if (!class_exists('Destructed', false)) {
            eval('class Destructed { public $name; function __destruct() { echo "$this->name: destructor|"; } }');
        }
        $GLOBALS['kept'] = new Destructed;
        $GLOBALS['kept']->name = $name;
        echo "$name: job|";
    }, [$name]);
}

ob_start();
$r = new brenvix\Runtime;
leave($r, 'close');
$r->close();
echo "after close";
var_dump(ob_get_clean());

ob_start();
$r = new brenvix\Runtime;
leave($r, 'unset');
unset($r);
echo "after unset";
var_dump(ob_get_clean());

ob_start();
$r = new brenvix\Runtime;
leave($r, 'replaced');
$r = new brenvix\Runtime;
leave($r, 'null');
$r = null;
echo "after null";
var_dump(ob_get_clean());

// Freed as the request ends: a global one while the caller's buffers are
// still open (its output goes through them), one held by a static after
// the caller's output layer has closed (the engine then writes straight to
// the standard output).
function keep()
{
    static $kept;
    $kept = new brenvix\Runtime;
    leave($kept, 'static');
}
keep();
$global = new brenvix\Runtime;
leave($global, 'global');
ob_start(function ($buffer) { return strtoupper($buffer); });
echo "end|";
?>
--EXPECT--
string(65) "close: job|close: shutdown function|close: destructor|after close"
string(65) "unset: job|unset: shutdown function|unset: destructor|after unset"
string(124) "replaced: job|replaced: shutdown function|replaced: destructor|null: job|null: shutdown function|null: destructor|after null"
static: job|global: job|END|GLOBAL: SHUTDOWN FUNCTION|GLOBAL: DESTRUCTOR|static: shutdown function|static: destructor|
