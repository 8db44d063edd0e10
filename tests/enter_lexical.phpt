--TEST--
enter() refuses static and use variables named like the caller's use bindings
--FILE--
<?php
function attempt($r, $entry) {
    try {
        return var_export($r->enter($entry), true);
    } catch (Error $e) {
        return $e->getMessage();
    }
}

function made_elsewhere() {
    $x = 'bound';
    return function () use ($x) { return $x; };
}

function caller_writes_use($r) {
    $x = 'bound';
    try {
        return $r->enter(function () use ($x) { return $x; });
    } catch (Error $e) {
        return $e->getMessage();
    }
}

function caller_binds_elsewhere($r, $entry) {
    $count = 1;
    $unused = function () use ($count) {};
    try {
        return var_export($r->enter($entry), true);
    } catch (Error $e) {
        return $e->getMessage();
    }
}

$r = new brenvix\Runtime();
$x = 'top';
echo "top level, use in call: ";
try { $r->enter(function () use ($x) { return $x; }); } catch (Error $e) { echo $e->getMessage(), "\n"; }
echo "function, use in call:  ", caller_writes_use($r), "\n";
echo "made elsewhere:         ", attempt($r, made_elsewhere()), "\n";
echo "static, no binding:     ", attempt($r, function () { static $count = 5; return ++$count; }), "\n";
echo "static, caller binds:   ", caller_binds_elsewhere($r, function () { static $count = 5; return $count; }), "\n";
echo "other name:             ", caller_binds_elsewhere($r, function () { static $counter = 7; return $counter; }), "\n";
echo "internal caller:        ", var_export(array_map([$r, 'enter'], [made_elsewhere()]), true), "\n";
$r->close();
?>
--EXPECT--
top level, use in call: illegal instruction (lexical) in entry point
function, use in call:  illegal instruction (lexical) in entry point
made elsewhere:         'bound'
static, no binding:     6
static, caller binds:   illegal instruction (lexical) in entry point
other name:             7
internal caller:        array (
  0 => 'bound',
)
