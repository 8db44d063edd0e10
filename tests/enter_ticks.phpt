--TEST--
Tick functions registered in a job run for ticking code in that worker only
--FILE--
<?php
$file = tempnam(sys_get_temp_dir(), 'brenvix-ticks-');
file_put_contents($file, <<<'PHP'
<?php
declare(ticks=1);
if (!function_exists('count_tick')) {
    function count_tick() { $GLOBALS['ticks']++; }
}
$GLOBALS['ticks'] = 0;
register_tick_function('count_tick');
$a = 1;
$b = $a + 1;
for ($i = 0; $i < 3; $i++) {
    $b += $i;
}
return $GLOBALS['ticks'];
PHP
);

declare(ticks=1) {
    $ticking = function ($n) {
        $sum = 0;
        for ($i = 0; $i < $n; $i++) {
            $sum += $i;
        }
        return [$sum, isset($GLOBALS['ticks']) ? $GLOBALS['ticks'] : null];
    };
}
$include = function ($file) { return include $file; };
$evaluate = function () {
    eval('declare(ticks=1); $x = 1; $y = 2; $z = $x + $y;');
    return $GLOBALS['ticks'];
};
$stop = function () { unregister_tick_function('count_tick'); return $GLOBALS['ticks']; };

$r = new brenvix\Runtime();
$steps = ['include' => [$include, [$file]], 'eval' => [$evaluate, []], 'closure' => [$ticking, [4]],
    'unregistered' => [$stop, []], 'closure again' => [$ticking, [4]]];
$owner = [];
foreach ($steps as $name => $step) {
    $owner[$name] = $step[0](...$step[1]);
}
$before = $GLOBALS['ticks'];
foreach ($steps as $name => $step) {
    $worker = $r->enter(...$step);
    printf("%-13s %s %s\n", $name, json_encode($worker), $worker === $owner[$name] ? 'as in the owner' : 'owner: ' . json_encode($owner[$name]));
}
var_dump($GLOBALS['ticks'] === $before);

echo "-- a runtime that registered nothing, and one whose request was reopened\n";
$fresh = new brenvix\Runtime();
var_dump($fresh->enter($ticking, [4]));
$r->enter($include, [$file]);
try {
    $r->enter(function () { exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
var_dump($r->enter($ticking, [4]), $r->enter(function () { return function_exists('count_tick'); }));
$fresh->close();
$r->close();
unlink($file);
?>
--EXPECT--
include       7 as in the owner
eval          11 as in the owner
closure       [6,17] as in the owner
unregistered  17 as in the owner
closure again [6,17] as in the owner
bool(true)
-- a runtime that registered nothing, and one whose request was reopened
array(2) {
  [0]=>
  int(6)
  [1]=>
  NULL
}
brenvix bailed out
array(2) {
  [0]=>
  int(6)
  [1]=>
  NULL
}
bool(false)
