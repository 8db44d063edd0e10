--TEST--
The configuration a worker opens its request with after a bailout is the one it started with; a value's text does not depend on the settings before it
--INI--
precision=14
--FILE--
<?php
$probe = function (array $names) {
    $seen = [];
    foreach ($names as $name) {
        $seen[] = $name . '=' . var_export(ini_get($name), true);
    }
    return implode(' ', $seen);
};
$names = ['precision', 'memory_limit', 'html_errors', 'serialize_precision'];
$file = fopen('php://memory', 'r');
$held = '5';
$cases = [
    'object'           => ['precision' => new stdClass, 'memory_limit' => '64M'],
    'resource'         => ['memory_limit' => $file, 'precision' => '7'],
    'reference'        => ['precision' => &$held, 'html_errors' => true],
    'closure'          => ['memory_limit' => function () {}, 'html_errors' => false],
    'float, precision first' => ['precision' => '3', 'memory_limit' => 1.5e9],
    'float, precision last'  => ['memory_limit' => 1.5e9, 'precision' => '3'],
    'floats both'      => ['serialize_precision' => '5', 'precision' => 2.0, 'memory_limit' => 2.5e8],
];
foreach ($cases as $name => $configuration) {
    $r = new brenvix\Runtime($configuration);
    $before = $r->enter($probe, [$names]);
    try {
        $r->enter(function () { exit(1); });
    } catch (brenvix\Exception $e) {
        echo $e->getMessage(), "\n";
    }
    $after = $r->enter($probe, [$names]);
    echo $name, ":\n  ", $before, "\n  ", $before === $after ? 'same after the bailout' : 'after: ' . $after, "\n";
    $r->close();
}
?>
--EXPECTF--
brenvix bailed out
object:
  precision='14' memory_limit='64M' html_errors='%s' serialize_precision='%s'
  same after the bailout
brenvix bailed out
resource:
  precision='7' memory_limit='%s' html_errors='%s' serialize_precision='%s'
  same after the bailout
brenvix bailed out
reference:
  precision='14' memory_limit='%s' html_errors='1' serialize_precision='%s'
  same after the bailout
brenvix bailed out
closure:
  precision='14' memory_limit='%s' html_errors='' serialize_precision='%s'
  same after the bailout
brenvix bailed out
float, precision first:
  precision='3' memory_limit='1500000000' html_errors='%s' serialize_precision='%s'
  same after the bailout
brenvix bailed out
float, precision last:
  precision='3' memory_limit='1500000000' html_errors='%s' serialize_precision='%s'
  same after the bailout
brenvix bailed out
floats both:
  precision='2' memory_limit='250000000' html_errors='%s' serialize_precision='5'
  same after the bailout
