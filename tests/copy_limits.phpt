--TEST--
Copies against the memory limit of the thread that receives them: a copy that does not fit fails its job, in every way a value crosses, and both threads go on
--SKIPIF--
<?php if (getenv('USE_ZEND_ALLOC') === '0') die('skip the engine enforces memory_limit only with its own allocator'); ?>
--INI--
memory_limit=512M
display_errors=0
--FILE--
<?php
/* Sizes from the limit L of the thread that receives the copy, and from
 * what that thread holds (base): well under, just under and at the room
 * left, over L, past 8.4's hard limit (twice L), far past it. */
function sizes($limit, $base) {
    return [
        'under' => $limit >> 2,
        'just'  => $limit - $base - (1 << 20),
        'at'    => $limit - $base,
        'over'  => $limit + (1 << 20),
        'hard'  => 2 * $limit + (1 << 20),
        'far'   => 4 * $limit,
    ];
}
/* ok, a failure in the worker with its memory error, a result the caller
 * refused, a result past what may be held for the caller, or what else
 * happened */
function outcome($limit, callable $attempt, $n) {
    try {
        $length = $attempt();
        return $length === $n ? 'ok' : "wrong length $length";
    } catch (brenvix\Exception $e) {
        $previous = $e->getPrevious();
        if ($e->getMessage() !== 'brenvix bailed out') {
            return get_class($e) . ': ' . $e->getMessage();
        }
        if (!$previous) {
            return 'refused';
        }
        /* a result of run() the worker did not keep: past what may be held for the caller */
        if (strpos($previous->getMessage(), 'exhausted by what brenvix holds for the caller') !== false) {
            return 'held';
        }
        $expected = "Allowed memory size of $limit bytes exhausted";
        return strncmp($previous->getMessage(), $expected, strlen($expected)) === 0
            ? 'failed' : 'failed: ' . $previous->getMessage();
    }
}
function heading() {
    echo rtrim(str_repeat(' ', 11) . implode(' ', array_map(function ($s) { return sprintf('%-7s', $s); }, array_keys(sizes(1, 0))))), "\n";
}
/* each case in a runtime of its own, which runs a job after it */
function table($name, $limit, $base, callable $attempt, callable $runtime) {
    $row = [];
    foreach (sizes($limit, $base) as $size => $n) {
        $r = $runtime();
        $row[] = sprintf('%-7s', outcome($limit, function () use ($attempt, $r, $n) { return $attempt($r, $n); }, $n));
        if ($r->enter(function () { return 'usable'; }) !== 'usable') {
            $row[] = '(not usable)';
        }
    }
    printf("%-10s %s\n", $name, rtrim(implode(' ', $row)));
}
function bound_job($n) {
    $s = str_repeat('b', $n);
    return function () use ($s) { return strlen($s); };
}
function constant_job($n) {
    /* a constant expression holding an array that the compiler folded */
    return eval('return function () {
        defined("NOT_YET_DEFINED_C") || define("NOT_YET_DEFINED_C", 1);
        static $s = [NOT_YET_DEFINED_C, ["' . str_repeat('c', $n) . '"]];
        return strlen($s[1][0]);
    };');
}

echo "-- results into a caller of 32M\n";
heading();
$big = new brenvix\Runtime(['memory_limit' => '1G']);
$runtime = function () use ($big) { return $big; };
gc_mem_caches();
ini_set('memory_limit', '32M') !== false || print("memory_limit not set\n");
$limit = 32 << 20;
$base = memory_get_usage(true);
table('enter', $limit, $base, function ($big, $n) {
    return strlen($big->enter(function ($n) { return str_repeat('e', $n); }, [$n]));
}, $runtime);
table('array', $limit, $base, function ($big, $n) {
    $a = $big->enter(function ($n) { return ['k' => [str_repeat('e', $n)], 'l' => [1, 2]]; }, [$n]);
    return strlen($a['k'][0]);
}, $runtime);
table('value', $limit, $base, function ($big, $n) {
    return strlen($big->run(function ($n) { return str_repeat('v', $n); }, [$n])->value());
}, $runtime);
ini_set('memory_limit', '512M');
$big->close();

$limit = 8 << 20;
$runtime = function () use ($limit) { return new brenvix\Runtime(['memory_limit' => $limit]); };
$base = $runtime()->enter(function () { return memory_get_usage(true); });

echo "-- into a worker of ", $limit >> 20, "M\n";
heading();
table('argument', $limit, $base, function ($w, $n) {
    return $w->enter(function ($s) { return strlen($s); }, [str_repeat('a', $n)]);
}, $runtime);
table('nested', $limit, $base, function ($w, $n) {
    return $w->enter(function ($a) { return strlen($a['k'][0]); }, [['k' => [str_repeat('a', $n)], 'l' => [1, 2]]]);
}, $runtime);
table('bound', $limit, $base, function ($w, $n) {
    return $w->enter(bound_job($n));
}, $runtime);
table('constant', $limit, $base, function ($w, $n) {
    return $w->enter(constant_job($n));
}, $runtime);
table('own code', $limit, $base, function ($w, $n) {
    return $w->enter(function ($n) { return strlen(str_repeat('o', $n)); }, [$n]);
}, $runtime);
table('run arg', $limit, $base, function ($w, $n) {
    return $w->run(function ($s) { return strlen($s); }, [str_repeat('r', $n)])->value();
}, $runtime);
table('run bound', $limit, $base, function ($w, $n) {
    return $w->run(bound_job($n))->value();
}, $runtime);

echo "done\n";
?>
--EXPECT--
-- results into a caller of 32M
           under   just    at      over    hard    far
enter      ok      ok      refused refused refused refused
array      ok      ok      refused refused refused refused
value      ok      ok      refused held    held    held
-- into a worker of 8M
           under   just    at      over    hard    far
argument   ok      ok      failed  failed  failed  failed
nested     ok      ok      failed  failed  failed  failed
bound      ok      ok      failed  failed  failed  failed
constant   ok      ok      failed  failed  failed  failed
own code   ok      ok      failed  failed  failed  failed
run arg    ok      ok      failed  failed  failed  failed
run bound  ok      ok      failed  failed  failed  failed
done
