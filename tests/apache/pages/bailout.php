<?php
// Jobs that bail out: enter() throws and the runtime goes on.
require __DIR__ . '/lib.php';

$bailed = ['brenvix\Exception', 'brenvix bailed out'];
$jobs = [
    'exit' => function () { exit(); },
    'exit status' => function () { exit(3); },
    'undefined function' => function () { brenvix_apache_expected_undefined(); },
    'user fatal' => function ($tag) { trigger_error("$tag fatal", E_USER_ERROR); },
    'exception' => function ($tag) { throw new RuntimeException("$tag exception"); },
];
$fatals = 3;

$runtime = new brenvix\Runtime;
$cases = [];
$i = random_int(0, 1000);
foreach ($jobs as $name => $job) {
    $cases[$name] = [attempt(function () use ($runtime, $job) { return $runtime->enter($job, [BRENVIX_EXPECTED]); }), $bailed];
    $cases["after $name"] = [$runtime->enter(function ($n) { return $n + 1; }, [$i]), $i + 1];
    $i++;
}
$cases['caught in the job'] = [$runtime->enter(function () {
    try {
        throw new LogicException('kept');
    } catch (LogicException $e) {
        return $e->getMessage();
    }
}), 'kept'];
$cases['is an ErrorException'] = [attempt(function () use ($runtime) {
    try {
        $runtime->enter(function () { exit(1); });
    } catch (ErrorException $e) {
        return get_class($e);
    }
}), 'brenvix\Exception'];
$cases['close'] = [$runtime->close(), null];

// A runtime whose only job bails out, then dropped without close().
$dropped = new brenvix\Runtime;
$cases['first job'] = [attempt(function () use ($dropped) {
    return $dropped->enter(function ($tag) { throw new Exception("$tag first"); }, [BRENVIX_EXPECTED]);
}), $bailed];
$fatals++;
unset($dropped);

report($cases, $fatals);
