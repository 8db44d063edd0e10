--TEST--
brenvix: many runtimes, one after another and side by side
--FILE--
<?php
// Threads of this process besides the main one.
function workers()
{
    return count(scandir('/proc/self/task')) - 3;
}

// One after another, each closed.
$sum = 0;
for ($i = 0; $i < 200; $i++) {
    $runtime = new brenvix\Runtime;
    $sum += $runtime->enter(function ($i) { return $i; }, [$i]);
    $runtime->close();
}
var_dump($sum);

// One after another, none closed.
for ($i = 0; $i < 200; $i++) {
    $runtime = new brenvix\Runtime;
}
unset($runtime);
var_dump(workers());

// Side by side: each keeps its own worker and its own state.
$runtimes = [];
for ($i = 0; $i < 50; $i++) {
    $runtimes[$i] = new brenvix\Runtime;
    $runtimes[$i]->enter(function ($i) { $GLOBALS['mine'] = $i; }, [$i]);
}
$wrong = 0;
foreach ($runtimes as $i => $runtime) {
    if ($runtime->enter(function () { return $GLOBALS['mine']; }) !== $i) {
        $wrong++;
    }
}
var_dump($wrong, workers());
foreach ($runtimes as $runtime) {
    $runtime->close();
}
var_dump(workers());
echo "done\n";
?>
--EXPECT--
int(19900)
int(0)
int(0)
int(50)
int(0)
done
