--TEST--
Memory stays flat over 10^5 futures made and collected, and over futures dropped uncollected: the caller's request memory and the process's resident memory
--SKIPIF--
<?php
if (getenv('USE_ZEND_ALLOC') === '0') die('skip under valgrind, which owns the process\'s memory and runs this a hundred times slower');
if (!is_readable('/proc/self/statm')) die('skip no /proc/self/statm');
?>
--FILE--
<?php
function resident() {
    return (int) explode(' ', file_get_contents('/proc/self/statm'))[1] * 4096;
}
$r = new brenvix\Runtime(['display_errors' => '0']);
$jobs = [
    function ($x) { return [$x, str_repeat('r', 100)]; },
    function ($x) { echo ''; return $x * 2; },
    function () { throw new RuntimeException('failed'); },
];
$round = function ($count, $collect) use ($r, $jobs) {
    $pending = [];
    for ($i = 0; $i < $count; $i++) {
        $pending[] = $r->run($jobs[$i % 3], [$i]);
        if (count($pending) === 100) {
            foreach ($pending as $future) {
                try { $collect && $future->value(); } catch (brenvix\Exception $e) {}
            }
            $pending = [];
        }
    }
    $r->enter(function () {});
};
// the first rounds warm the engine's caches up; the last two make 10^5 futures
$seen = [[0, 0], [0, 0]];
foreach ([10000, 10000, 10000, 10000, 10000, 50000, 50000] as $i => $count) {
    $round($count, true);
    $round(2000, false);
    $seen[$i % 2][0] = memory_get_usage();
    $seen[$i % 2][1] = resident();
}
echo "request memory grew by ", $seen[0][0] - $seen[1][0], " bytes\n";
$growth = $seen[0][1] - $seen[1][1];
echo "resident memory grew by less than 1 MiB: ", $growth < 1048576 ? 'yes' : "no, by $growth bytes", "\n";
$r->close();
?>
--EXPECT--
request memory grew by 0 bytes
resident memory grew by less than 1 MiB: yes
