<?php
/* Runtimes created and dropped without close(), and runtimes left open
 * when the script ends: every worker must be joined. */
$count = (int) ($argv[1] ?? 2000);
function threads() { return count(glob('/proc/self/task/*')); }
$base = threads();
for ($i = 0; $i < $count; $i++) {
    $r = new brenvix\Runtime();
    if ($i % 3 == 0) {
        $r->enter(function ($i) { return $i; }, [$i]);
    }
    unset($r);                        /* destroyed without close() */
}
$pairs = [];
for ($i = 0; $i < $count / 10; $i++) {
    $a = new stdClass;
    $a->runtime = new brenvix\Runtime();
    $a->self = $a;                     /* only the cycle collector frees it */
    unset($a);
}
gc_collect_cycles();
$left = threads() - $base;
$open = [];
for ($i = 0; $i < 50; $i++) {
    $open[] = new brenvix\Runtime();  /* still open when the script ends */
}
printf("%d dropped, %d collected, %d threads left over\n", $count, $count / 10, $left);
echo $left === 0 ? "LIFECYCLE OK\n" : "LIFECYCLE FAILED\n";
exit($left === 0 ? 0 : 1);
