<?php
// Many runtimes, closed or dropped in every way; refused jobs and calls.
require __DIR__ . '/lib.php';

function keep()
{
    static $kept;
    $kept = new brenvix\Runtime;
    return $kept->enter(function () { return 'kept'; });
}

$job = function ($n) { return $n * 2; };
$unusable = ['brenvix\Exception', 'brenvix unusable'];
$refused = function ($runtime, $job, $args = []) {
    $result = attempt(function () use ($runtime, $job, $args) { return $runtime->enter($job, $args); });
    return is_array($result) ? [$result[0], substr($result[1], 0, 8)] : $result;
};

$runtimes = [];
for ($i = 0; $i < 6; $i++) {
    $runtimes[$i] = new brenvix\Runtime;
}
$cases = [];
foreach ($runtimes as $i => $runtime) {
    $cases["job on $i"] = [$runtime->enter($job, [$i]), 2 * $i];
}

$closed = $runtimes[0];
$cases['close'] = [$closed->close(), null];
$cases['close again'] = [attempt(function () use ($closed) { return $closed->close(); }), $unusable];
$cases['enter closed'] = [attempt(function () use ($closed, $job) { return $closed->enter($job, [1]); }), $unusable];
$cases['construct again'] = [attempt(function () use ($closed) { return $closed->__construct(); }),
    ['brenvix\Exception', 'brenvix already constructed']];

// Dropped: unset, overwritten, collected in a cycle, never used, in a
// static; the rest at the end of the request.
unset($runtimes[1]);
$runtimes[2] = new brenvix\Runtime;
$cases['replacement'] = [$runtimes[2]->enter($job, [21]), 42];
$cycle = new stdClass;
$cycle->self = $cycle;
$cycle->runtime = $runtimes[3];
unset($runtimes[3]);
$cases['cycle'] = [$cycle->runtime->enter($job, [3]), 6];
unset($cycle);
$cases['collected'] = [gc_collect_cycles() > 0, true];
new brenvix\Runtime;
$cases['static'] = [keep(), 'kept'];

$runtime = $runtimes[4];
$cases['closure declared'] = [$refused($runtime, function () { return function () {}; }), ['Error', 'illegal ']];
$cases['function declared'] = [$refused($runtime, function () { function brenvix_apache_f() {} }), ['Error', 'illegal ']];
$cases['yield'] = [$refused($runtime, function () { yield 1; }), ['Error', 'illegal ']];
$cases['object parameter'] = [$refused($runtime, function (stdClass $o) { return 1; }, [[]]), ['Error', 'illegal ']];
$cases['object argument'] = [$refused($runtime, function ($o) { return 1; }, [new stdClass]), ['Error', 'illegal ']];
$cases['not a closure'] = [$refused($runtime, 'strlen', ['x']),
    ['brenvix\Exception', 'Closure,']];
$cases['nested runtime'] = [$runtime->enter(function () {
    try {
        new brenvix\Runtime;
    } catch (brenvix\Exception $e) {
        return $e->getMessage();
    }
    return 'created';
}), 'brenvixes cannot create brenvixes'];
$cases['after refusals'] = [$runtime->enter($job, [50]), 100];
$cases['bad configuration'] = [attempt(function () { return new brenvix\Runtime('memory_limit=1M'); }),
    ['brenvix\Exception', 'optional configuration array expected']];

report($cases);
