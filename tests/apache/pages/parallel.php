<?php
// Jobs on several runtimes at once inside one request: they meet (each
// sees every other one and the page running), their results come back in
// any order of collection, their output lands in job order where it is
// collected, a failure is its own future's, and pending jobs are left to
// the end of the request.
require __DIR__ . '/lib.php';

$dir = sys_get_temp_dir() . '/brenvix-apache-parallel-' . bin2hex(random_bytes(8));
mkdir($dir);
$meet = function ($dir, $name, $parties) {
    touch("$dir/$name");
    $waits = 0;
    do {
        clearstatcache();
        $seen = count(glob("$dir/*"));
    } while ($seen < $parties && ++$waits < 30000 && usleep(1000) === null);
    return $seen;
};
$seed = random_int(1, PHP_INT_MAX >> 8);
$runtimes = [];
for ($i = 0; $i < 3; $i++) {
    $runtimes[$i] = new brenvix\Runtime(['display_errors' => '0']);
}
$met = [];
foreach ($runtimes as $i => $runtime) {
    $met[$i] = $runtime->run($meet, [$dir, "worker$i", 4]);
}
$square = [];
foreach ($runtimes as $i => $runtime) {
    $square[$i] = $runtime->run(function ($x) { echo "<$x>"; return $x * $x; }, [$seed + $i]);
}
// logged as the worker's fatal error, as an uncaught exception of a page is
$failed = $runtimes[1]->run(function () { throw new DomainException('brenvix-apache: expected, on purpose', 5); });
$after = $runtimes[1]->run(function () { return 'after'; });
$cancelled = $runtimes[2]->run(function () { return 'never'; });
$cancel = $cancelled->cancel();
$runtimes[0]->run(function () { echo '<dropped>'; });
$page = $meet($dir, 'page', 4);

ob_start();
$values = [$square[2]->value(), $square[0]->value(), $square[1]->value()];
$output = ob_get_clean();
ob_start();
$runtimes[0]->close();
$closing = ob_get_clean();
$seen = [$page, $met[0]->value(), $met[1]->value(), $met[2]->value()];
array_map('unlink', glob("$dir/*"));
rmdir($dir);

static $pending;
$pending = $runtimes[2];
$pending->run(function () { usleep(1000); return 'left to the end'; });

report([
    'met' => [$seen, [4, 4, 4, 4]],
    'values' => [$values, [($seed + 2) ** 2, $seed ** 2, ($seed + 1) ** 2]],
    'output' => [$output, '<' . ($seed + 2) . '><' . $seed . '><' . ($seed + 1) . '>'],
    'dropped' => [$closing, '<dropped>'],
    'failure' => [attempt(function () use ($failed) { return $failed->value(); }), ['brenvix\Exception', 'brenvix bailed out']],
    'its previous' => [attempt(function () use ($failed) {
        try { $failed->value(); } catch (brenvix\Exception $e) { return [get_class($e->getPrevious()), $e->getPrevious()->getCode()]; }
    }), ['DomainException', 5]],
    'after a failure' => [$after->value(), 'after'],
    'cancelled' => [[$cancel, attempt(function () use ($cancelled) { return $cancelled->value(); })],
        [true, ['brenvix\Exception', 'brenvix job cancelled']]],
], 1);
