--TEST--
Jobs run in place and jobs of kept copies take turns in a worker's slots, through evictions and bailouts, each running its own code
--SKIPIF--
<?php
if (!function_exists('brenvix\debug\in_place_runs')) die('skip debug builds count the jobs run in place');
if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator');
?>
--INI--
display_errors=0
--FILE--
<?php
$r = new brenvix\Runtime(['memory_limit' => '16M']);

/* ten functions, more than the worker keeps: five in place, each with a
 * static variable every job has anew, five copied (their objects), each
 * telling itself apart */
$jobs = [
    function ($n) { static $s = 'a'; $t = $s; $s .= '!'; return [$t, $n + 1]; },
    function ($n) { $s = (new ArrayObject(['b']))[0]; return [$s, $n + 2]; },
    function ($n) { static $s = 'c'; $t = $s; $s .= '!'; return [$t, $n * 3]; },
    function ($n) { $s = (new ArrayObject(['d']))[0]; return [$s, $n * 4]; },
    function ($n) { static $s = 'e'; $t = $s; $s .= '!'; return [$t, $n - 5]; },
    function ($n) { $s = (new ArrayObject(['f']))[0]; return [$s, $n - 6]; },
    function ($n) { static $s = 'g'; $t = $s; $s .= '!'; return [$t, $n % 7]; },
    function ($n) { $s = (new ArrayObject(['h']))[0]; return [$s, $n % 8]; },
    function ($n) { static $s = 'i'; $t = $s; $s .= '!'; return [$t, $n << 1]; },
    function ($n) { $s = (new ArrayObject(['j']))[0]; return [$s, $n << 2]; },
];
/* runs in place where the others do, and ends its request */
$hog = function () { $a = []; while (true) { $a[] = str_repeat('x', 1024); } };

$cached = function_exists('opcache_get_status') && is_array(opcache_get_status(false));
$wrong = [];
for ($round = 0; $round < 3; $round++) {
    foreach ($jobs as $i => $job) {
        /* a twin with statics of its own: the job's stay as they are */
        $expected = Closure::bind($job, null, null)(100);
        $before = brenvix\debug\in_place_runs();
        $got = $i % 3 ? $r->run($job, [100])->value() : $r->enter($job, [100]);
        $inPlace = brenvix\debug\in_place_runs() - $before;
        if ($got !== $expected || $inPlace !== (int) ($cached && $i % 2 === 0)) {
            $wrong[] = [$round, $i, $got, $inPlace];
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
