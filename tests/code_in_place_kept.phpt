--TEST--
Jobs run in place and jobs of kept copies take turns in a worker's slots, through evictions and bailouts, each running its own code
--SKIPIF--
<?php
if (!function_exists('brenvix\debug\in_place')) die('skip debug builds tell where a job runs');
if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator');
?>
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime(['memory_limit' => '16M']);

/* ten functions, more than the worker keeps: five in place, five copied
 * (their static variables), each telling itself apart */
$jobs = [
    function ($n) { return [\brenvix\debug\in_place(), 'a', $n + 1]; },
    function ($n) { static $s = 'b'; return [\brenvix\debug\in_place(), $s, $n + 2]; },
    function ($n) { return [\brenvix\debug\in_place(), 'c', $n * 3]; },
    function ($n) { static $s = 'd'; return [\brenvix\debug\in_place(), $s, $n * 4]; },
    function ($n) { return [\brenvix\debug\in_place(), 'e', $n - 5]; },
    function ($n) { static $s = 'f'; return [\brenvix\debug\in_place(), $s, $n - 6]; },
    function ($n) { return [\brenvix\debug\in_place(), 'g', $n % 7]; },
    function ($n) { static $s = 'h'; return [\brenvix\debug\in_place(), $s, $n % 8]; },
    function ($n) { return [\brenvix\debug\in_place(), 'i', $n << 1]; },
    function ($n) { static $s = 'j'; return [\brenvix\debug\in_place(), $s, $n << 2]; },
];
/* runs in place where the others do, and ends its request */
$hog = function () { $a = []; while (true) { $a[] = str_repeat('x', 1024); } };

$cached = function_exists('opcache_get_status') && is_array(opcache_get_status(false));
$wrong = [];
for ($round = 0; $round < 3; $round++) {
    foreach ($jobs as $i => $job) {
        $expected = $job(100);
        $expected[0] = $cached && $i % 2 === 0;
        $got = $i % 3 ? $r->run($job, [100])->value() : $r->enter($job, [100]);
        if ($got !== $expected) {
            $wrong[] = [$round, $i, $got];
        }
        if ($i % 4 === 3) {
            try {
                $r->enter($hog);
                $wrong[] = [$round, $i, 'the hog returned'];
            } catch (brenvix\Exception $e) {
                if (strpos($e->getPrevious()->getMessage(), 'Allowed memory size') !== 0) {
                    $wrong[] = [$round, $i, $e->getPrevious()->getMessage()];
                }
            }
        }
    }
}
echo json_encode($wrong), "\n";
$r->close();
?>
--EXPECT--
[]
