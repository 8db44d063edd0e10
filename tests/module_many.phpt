--TEST--
brenvix: many runtimes, one after another and side by side
--FILE--
<?php
// Threads of this process besides the main one.
function workers()
{
    return count(scandir('/proc/self/task')) - 3;
}

// The numbers of runtimes, scaled by the scripts' BRENVIX_TEST_LOAD
// (percent; under valgrind on a small machine).
$load = getenv('BRENVIX_TEST_LOAD');
$load = $load === false ? 100 : max(1, min(100, (int) $load));
$serial = max(10, intdiv(200 * $load, 100));
$side = max(10, intdiv(50 * $load, 100));

// One after another, each closed.
$sum = 0;
for ($i = 0; $i < $serial; $i++) {
    $runtime = new brenvix\Runtime;
    $sum += $runtime->enter(function ($i) { return $i; }, [$i]);
    $runtime->close();
}
var_dump($sum === $serial * ($serial - 1) / 2);

// One after another, none closed.
for ($i = 0; $i < $serial; $i++) {
    $runtime = new brenvix\Runtime;
}
unset($runtime);
var_dump(workers());

// Side by side: each keeps its own worker and its own state.
$runtimes = [];
for ($i = 0; $i < $side; $i++) {
    $runtimes[$i] = new brenvix\Runtime;
    $runtimes[$i]->enter(function ($i) { $GLOBALS['mine'] = $i; }, [$i]);
}
$wrong = 0;
foreach ($runtimes as $i => $runtime) {
    if ($runtime->enter(function () { return $GLOBALS['mine']; }) !== $i) {
        $wrong++;
    }
}
var_dump($wrong, workers() === $side);
foreach ($runtimes as $runtime) {
    $runtime->close();
}
var_dump(workers());
echo "done\n";
?>
--EXPECT--
bool(true)
int(0)
int(0)
bool(true)
int(0)
done
