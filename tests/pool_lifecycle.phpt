--TEST--
brenvix\Pool's life: value() with a time-out, done() and cancel() as a runtime's futures, close() with jobs queued (they run and their output is written in order), futures that outlive the pool, and the request ending with jobs queued and running
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-pool-life-' . getmypid();
@mkdir($dir);
$hold = function (string $dir, string $name) {
    for ($t = 0; $t < 60000 && !file_exists("$dir/$name"); $t++) {
        usleep(1000);
    }
    echo "held $name;";
    return $name;
};
$p = new brenvix\Pool(2);
$a = $p->run($hold, [$dir, 'a']);
$b = $p->run($hold, [$dir, 'b']);
$queued = $p->run(function () { return 'queued'; });
$cancelled = $p->run(function () { echo "never;"; return 'never'; });
echo "cancel queued: ", var_export($cancelled->cancel(), true), ", done: ", var_export($cancelled->done(), true), "\n";
try {
    $a->value(0.05);
} catch (brenvix\Exception $e) {
    echo "a: ", $e->getMessage(), ", done: ", var_export($a->done(), true), "\n";
}
echo "queued behind both, done: ", var_export($queued->done(), true), "\n";
touch("$dir/b");
echo "b: ", $b->value(), "\n";
echo "queued: ", $queued->value(), "\n";
touch("$dir/a");
echo "a: ", $a->value(30), "\n";

/* closed with jobs queued: every one runs, output in their order */
$p = new brenvix\Pool(2);
$futures = [];
for ($i = 0; $i < 6; $i++) {
    $futures[] = $p->run(function ($i) { usleep(1000 * (6 - $i)); echo "job $i;"; return $i; }, [$i]);
}
$p->close();
echo "\nafter close: ", implode(',', array_map(function ($f) { return $f->value(); }, $futures)), "\n";

/* a future keeps its pool: unset, the pool still runs the job */
$p = new brenvix\Pool(1);
$kept = $p->run(function () { return 'kept'; });
unset($p);
echo "outlived: ", $kept->value(), "\n";

/* the request ends with one job running and others queued, whose futures
 * are held or gone: each runs and its output is written */
unlink("$dir/a");
unlink("$dir/b");
$p = new brenvix\Pool(1);
$GLOBALS['held'] = $p->run(function () { usleep(100000); echo "running at the end;"; });
$p->run(function () { echo "queued at the end;"; });
$GLOBALS['pool'] = $p;
register_shutdown_function(function () use ($dir) { rmdir($dir); echo "shutdown;"; });
echo "end\n";
?>
--EXPECT--
cancel queued: true, done: true
a: brenvix timed out, done: false
queued behind both, done: false
b: held b;b
queued: queued
a: held a;a
job 0;job 1;job 2;job 3;job 4;job 5;
after close: 0,1,2,3,4,5
outlived: kept
end
shutdown;running at the end;queued at the end;
