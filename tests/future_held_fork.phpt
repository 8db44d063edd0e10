--TEST--
What futures held for their caller before a fork counts in the child too, until the child lets go of them; the parent's counts are its own
--SKIPIF--
<?php if (!function_exists('pcntl_fork')) die('skip pcntl needed'); ?>
--FILE--
<?php
ini_set('memory_limit', '64M');
$r = new brenvix\Runtime();
$kept = [];
for ($i = 0; $i < 10; $i++) {
    $kept[] = $r->run(function () { return str_repeat('k', 4 << 20); });
}
/* closed: no worker of it is left behind in the child, and its futures still hold their results */
$r->close();
/* a run() whose copies pass the limit with what is held, or not */
function attempt($r) {
    try {
        $r->run(function ($s) { return strlen($s); }, [str_repeat('b', 24 << 20)])->value();
        return 'fits';
    } catch (brenvix\Exception $e) {
        return 'refused';
    }
}
$pid = pcntl_fork();
if ($pid === 0) {
    $own = new brenvix\Runtime();
    $said = [attempt($own)];
    $kept = [];
    $said[] = attempt($own);
    $own->close();
    echo 'child: ', implode(', ', $said), "\n";
    exit(0);
}
pcntl_waitpid($pid, $status);
$r = new brenvix\Runtime();
echo 'parent: ', attempt($r);
$kept = [];
echo ', ', attempt($r), "\n";
$r->close();
?>
--EXPECT--
child: refused, fits
parent: refused, fits
