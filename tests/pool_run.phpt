--TEST--
brenvix\Pool: every member has the pool's settings and bootstrap, a job goes to a member that is free while another is busy, and each job's output is written as its future is collected
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-pool-run-' . getmypid();
@mkdir($dir);
file_put_contents("$dir/boot.php", '<?php const POOL_BOOT = "booted"; $GLOBALS["member"] = bin2hex(random_bytes(8));');
/* every job waits until $count jobs have started: so many run at once, each in a member of its own */
$together = function (string $dir, int $i, int $count) {
    touch("$dir/started.$i");
    for ($t = 0; $t < 60000 && count(glob("$dir/started.*")) < $count; $t++) {
        usleep(1000);
    }
    echo "job $i;";
    return [POOL_BOOT, $GLOBALS['member'], ini_get('memory_limit'), count(glob("$dir/started.*")) >= $count];
};
$p = new brenvix\Pool(3, ['auto_prepend_file' => "$dir/boot.php", 'memory_limit' => '48M']);
$futures = [];
for ($i = 0; $i < 3; $i++) {
    $futures[] = $p->run($together, [$dir, $i, 3]);
}
$members = [];
ob_start();
foreach (array_reverse($futures) as $future) {
    [$boot, $member, $limit, $met] = $future->value();
    echo "[$boot $limit ", var_export($met, true), "]";
    $members[$member] = true;
}
echo "\n";
ob_end_flush();
echo "members: ", count($members), "\n";
array_map('unlink', glob("$dir/started.*"));

/* one member held by a job, the others take what is queued behind it */
$held = $p->run(function (string $dir) {
    for ($t = 0; $t < 60000 && !file_exists("$dir/go"); $t++) {
        usleep(1000);
    }
    return 'held';
}, [$dir]);
$quick = [];
for ($i = 0; $i < 20; $i++) {
    $quick[] = $p->run(function ($i) { return $i * $i; }, [$i]);
}
$sum = 0;
foreach ($quick as $future) {
    $sum += $future->value();
}
echo "quick jobs done while one is held: $sum, held done: ", var_export($held->done(), true), "\n";
touch("$dir/go");
echo $held->value(), "\n";

/* collected before one given earlier, then let go: the pool goes on giving jobs */
$earlier = $p->run(function (string $dir) {
    for ($t = 0; $t < 60000 && !file_exists("$dir/go2"); $t++) {
        usleep(1000);
    }
    echo "earlier;";
    return 'earlier';
}, [$dir]);
$later = $p->run(function () { echo "later;"; return 'later'; });
echo $later->value(), "\n";
unset($later);
$next = $p->run(function () { return 'next'; });
echo $next->value(), "\n";
touch("$dir/go2");
echo $earlier->value(), "\n";
unlink("$dir/go2");
echo $p->run(function () { return 'after'; })->value(), "\n";

/* the same future twice, and one never collected */
$twice = $p->run(function () { echo "once;"; return [1, 'a' => [2]]; });
var_dump($twice->value() === $twice->value());
$p->run(function () { echo "never collected\n"; });
$p->close();
echo "\nclosed\n";
unlink("$dir/go");
unlink("$dir/boot.php");
rmdir($dir);
?>
--EXPECT--
job 2;[booted 48M true]job 1;[booted 48M true]job 0;[booted 48M true]
members: 3
quick jobs done while one is held: 2470, held done: false
held
later;later
next
earlier;earlier
after
once;bool(true)
never collected

closed
