--TEST--
Jobs on several runtimes run at the same moment as each other and as their caller: each one sees every other one started before it ends
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix_overlap_' . getmypid();
@mkdir($dir);
$workers = 4;
// Each party marks that it runs and waits, for a minute at most, until every
// party has: only parties running at the same moment can all see all marks.
$meet = function ($dir, $name, $parties) {
    touch("$dir/$name");
    $waits = 0;
    do {
        clearstatcache();
        $seen = count(glob("$dir/*"));
    } while ($seen < $parties && ++$waits < 60000 && usleep(1000) === null);
    return [$name, $seen];
};
$runtimes = $futures = [];
for ($i = 0; $i < $workers; $i++) {
    $runtimes[$i] = new brenvix\Runtime();
    $futures[$i] = $runtimes[$i]->run($meet, [$dir, "worker$i", $workers + 1]);
}
echo "run() returned at once: ", count(array_filter($futures, function ($f) { return $f->done(); })), " done\n";
$results = [$meet($dir, 'caller', $workers + 1)];
foreach ($futures as $future) {
    $results[] = $future->value();
}
foreach ($results as list($name, $seen)) {
    echo "$name saw $seen of ", $workers + 1, "\n";
}
array_map('unlink', glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
run() returned at once: 0 done
caller saw 5 of 5
worker0 saw 5 of 5
worker1 saw 5 of 5
worker2 saw 5 of 5
worker3 saw 5 of 5
