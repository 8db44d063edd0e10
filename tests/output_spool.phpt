--TEST--
Output no one waits for is bounded in memory: a run() job's, and what a worker's shutdown functions write, beyond what fits the caller's memory_limit, reach the caller in pieces through its output handler, whole and in order, while the process holds little of it
--FILE--
<?php
// The sizes, scaled by the scripts' BRENVIX_TEST_LOAD (percent; under
// valgrind on a small machine).
$load = getenv('BRENVIX_TEST_LOAD');
$load = $load === false ? 100 : max(10, min(100, (int) $load));
$mib = intdiv(96 * $load, 100);

function resident() {
    return is_readable('/proc/self/statm') ? (int) explode(' ', file_get_contents('/proc/self/statm'))[1] * 4096 : 0;
}
/* what the caller's handler took: its size, its digest (from a file, which
 * pieces of any size make alike), its largest piece */
$got = null;
function collect($r, $collect) {
    global $got;
    $got = ['bytes' => 0, 'largest' => 0, 'file' => tmpfile()];
    ob_start(function ($buffer) {
        global $got;
        $got['bytes'] += strlen($buffer);
        $got['largest'] = max($got['largest'], strlen($buffer));
        fwrite($got['file'], $buffer);
        return '';
    }, 65536);
    $collect();
    ob_end_clean();
    $digest = md5_file(stream_get_meta_data($got['file'])['uri']);
    fclose($got['file']);
    return $got['bytes'] . ' bytes, ' . $digest;
}
function pieces() {
    global $got;
    return $got['largest'] <= 2 * 65536 ? 'in pieces' : "one of {$got['largest']} bytes";
}
/* the same output, made here */
function expected($write, ...$args) {
    return collect(null, function () use ($write, $args) { $write(...$args); });
}
ini_set('memory_limit', '16M');

$write = function ($mib, $tag) {
    for ($i = 0; $i < $mib; $i++) {
        echo "[$tag $i]", str_repeat(chr(97 + $i % 26), 1 << 20);
    }
    return $mib;
};
$r = new brenvix\Runtime(['memory_limit' => '32M']);
$before = resident();
$f = $r->run($write, [$mib, 'run']);
while (!$f->done()) {
    usleep(1000);
}
$grown = resident() - $before;
$said = collect($r, function () use ($f) { $f->value(); });
$pieces = pieces();
echo 'a run() job: ', $said === expected($write, $mib, 'run') ? 'whole' : "differs: $said", ", $pieces\n";
echo 'the process held little of it: ', getenv('USE_ZEND_ALLOC') === '0' || $grown < (24 << 20) ? 'yes' : "no, $grown bytes", "\n";

function runs($s) {
    for ($i = 0, $n = strlen($s), $out = ''; $i < $n; $i += strspn($s, $s[$i], $i)) {
        $out .= $s[$i];
    }
    return $out;
}
/* jobs in turn, with the caller's own output between them, each run of a
 * letter taken as one */
$seen = '';
ob_start(function ($buffer) use (&$seen) {
    $seen = runs($seen . runs($buffer));
    return '';
}, 65536);
$jobs = [];
foreach (['a', 'b', 'c'] as $tag) {
    echo "<$tag>";
    $jobs[$tag] = $r->run(function ($tag, $mib) {
        echo "($tag"; echo str_repeat($tag, $mib << 18); echo "$tag)";
    }, [$tag, max(4, intdiv($mib, 8))]);
}
echo '<enter>';
$r->enter(function () { echo '(enter)'; });
echo '<end>';
ob_end_clean();
echo 'in turn: ', $seen, "\n";
$jobs = [];

/* shutdown functions of the worker's, written at close() */
$s = str_repeat('s', 1 << 20);
$r->enter(function ($s, $mib) {
    for ($i = 0; $i < $mib; $i++) {
        register_shutdown_function('print_r', $s);
    }
}, [$s, $mib]);
$said = collect($r, function () use ($r) { $r->close(); });
$pieces = pieces();
echo 'shutdown functions: ', $said === expected(function ($s, $mib) { for ($i = 0; $i < $mib; $i++) { print_r($s); } }, $s, $mib) ? 'whole' : "differs: $said", ", $pieces\n";

/* a future dropped uncollected: what its job spooled goes with it */
$r = new brenvix\Runtime();
$f = $r->run($write, [4, 'dropped']);
while (!$f->done()) {
    usleep(1000);
}
$said = collect($r, function () use (&$f) { $f = null; });
echo 'dropped, written in turn: ', $said === expected($write, 4, 'dropped') ? 'yes' : "no: $said", "\n";
/* cancelled while it runs (it never ends by itself, so the cancel cannot
 * come too late): what it spooled goes unwritten */
$f = $r->run(function ($mib) {
    for ($i = 0; $i < $mib; $i++) {
        echo str_repeat('c', 1 << 20);
    }
    for (;;) {
        usleep(1000);
    }
}, [4]);
$f->cancel();
$f = null;

/* output kept in memory counts as held for the caller, until it is written */
ini_set('memory_limit', '64M');
$futures = [];
for ($i = 0; $i < 80; $i++) {
    $futures[] = $r->run(function () { echo str_repeat('k', 900000); });
}
while (!end($futures)->done()) {
    usleep(1000);
}
$big = str_repeat('b', 8 << 20);
try {
    $r->run(function ($s) {}, [$big]);
    echo "kept output: not counted\n";
} catch (brenvix\Exception $e) {
    echo 'kept output: ', strtr($e->getPrevious()->getMessage(), '0123456789', 'NNNNNNNNNN'), "\n";
}
unset($e);
echo 'written: ', collect($r, function () use ($futures) { end($futures)->value(); }) === expected(function () { for ($i = 0; $i < 80; $i++) { echo str_repeat('k', 900000); } }) ? 'whole' : 'differs', "\n";
$r->run(function ($s) {}, [$big])->value();
echo "then let go of: fits\n";
$r->close();

/* no temporary file to take the rest: what is past memory is dropped, with a warning */
$r = new brenvix\Runtime(['sys_temp_dir' => '/nonexistent/brenvix']);
$f = $r->run(function () {
    for ($i = 0; $i < 32; $i++) {
        echo str_repeat('d', 65536);
    }
});
ob_start();
$f->value();
$seen = ob_get_clean();
$kept = strspn($seen, 'd');
echo 'without a file: ', $kept === 1 << 20 ? 'the first MiB' : "$kept bytes", ', then:', substr($seen, $kept), "\n";
$r->close();
echo "done\n";
?>
--EXPECTF--
a run() job: whole, in pieces
the process held little of it: yes
in turn: <a><b><c><enter>(a)(b)(c)(enter)<end>
shutdown functions: whole, in pieces
dropped, written in turn: yes
kept output: Allowed memory size of NNNNNNNN bytes exhausted by what brenvix holds for the caller (%s bytes held, the job's copies of %s bytes refused)
written: whole
then let go of: fits
without a file: the first MiB, then:
Warning: brenvix\Future::value(): brenvix dropped 1048576 bytes of a worker's output: no temporary file took them in %s on line %d

done
