--TEST--
A worker runs its kept copy of a function again: each job starts from its own closure's variables, and nothing of a request a bailout ended is run again
--INI--
display_errors=1
--FILE--
<?php
function make($v) {
    return function () use ($v) { static $n = 0; $n++; return [$v, $n]; };
}

$r = new brenvix\Runtime();

echo "closures of one function, each with its own bound value:\n";
$one = make('one');
$two = make('two');
foreach ([$one, $two, $one, $one, $two] as $job) {
    echo json_encode($r->enter($job)), "\n";
}

echo "more functions than the worker keeps, taken in turns:\n";
$jobs = [];
for ($i = 0; $i < 12; $i++) {
    $jobs[] = eval("return function (\$x) { return [$i, \$x]; };");
}
$wrong = 0;
foreach ([0, 1, 2, 11, 0, 5, 11, 3, 4, 6, 7, 8, 9, 10, 0, 11, 1] as $round => $i) {
    $wrong += $r->enter($jobs[$i], [$round]) !== [$i, $round];
}
echo "wrong results: $wrong\n";

echo "a kept job calling a worker function, across a bailout:\n";
$r->enter(function () { eval('function helper() { return "first"; }'); });
$calls = function () { return function_exists('helper') ? helper() : 'none'; };
echo $r->enter($calls), "\n";
echo $r->enter($calls), "\n";
try {
    $r->enter(function () { exit(3); });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo $r->enter($calls), "\n";
$r->enter(function () { eval('function helper() { $a = 1; $b = 2; return "second"; }'); });
echo $r->enter($calls), "\n";

$r->close();
?>
--EXPECT--
closures of one function, each with its own bound value:
["one",1]
["two",1]
["one",1]
["one",1]
["two",1]
more functions than the worker keeps, taken in turns:
wrong results: 0
a kept job calling a worker function, across a bailout:
first
first
brenvix bailed out
none
second
