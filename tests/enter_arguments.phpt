--TEST--
enter() checks its own arguments and the runtime's state
--FILE--
<?php
$r = new brenvix\Runtime();
$f = function () { return 'ran'; };
$calls = [
    'no argument'     => [],
    'three arguments' => [$f, [], []],
    'function name'   => ['strlen'],
    'null argv'       => [$f, null],
    'integer argv'    => [$f, 1],
    'closure only'    => [$f],
    'empty argv'      => [$f, []],
];
foreach ($calls as $name => $args) {
    try {
        printf("%-15s %s\n", $name, var_export($r->enter(...$args), true));
    } catch (brenvix\Exception $e) {
        printf("%-15s %s: %s (code %d)\n", $name, get_class($e), $e->getMessage(), $e->getCode());
    }
}
var_dump($r->enter(function () { return 42; }), $r->enter(function () {}));
$r->close();
try { $r->enter($f); } catch (brenvix\Exception $e) { echo "closed: ", $e->getMessage(), "\n"; }
?>
--EXPECT--
no argument     brenvix\Exception: Closure, or Closure and args expected (code 0)
three arguments brenvix\Exception: Closure, or Closure and args expected (code 0)
function name   brenvix\Exception: Closure, or Closure and args expected (code 0)
null argv       brenvix\Exception: Closure, or Closure and args expected (code 0)
integer argv    brenvix\Exception: Closure, or Closure and args expected (code 0)
closure only    'ran'
empty argv      'ran'
int(42)
NULL
closed: brenvix unusable
