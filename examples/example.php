<?php
// Runs a few jobs in a brenvix runtime: each job is a closure that the
// runtime's own thread runs in its own request, with copies of the
// arguments, and whose result comes back as a copy.

$runtime = new brenvix\Runtime(['precision' => 6]);

// A job with arguments.
$sum = $runtime->enter(function (int ...$numbers) {
    return array_sum($numbers);
}, [1, 2, 3, 4]);

// Arrays cross both ways.
$words = $runtime->enter(function (array $words) {
    return array_map('strtoupper', $words);
}, [['one', 'two', 'three']]);

// The worker keeps its own request between jobs: globals, settings.
$runtime->enter(function () {
    $GLOBALS['jobs'] = ($GLOBALS['jobs'] ?? 0) + 1;
});
$seen = $runtime->enter(function () {
    return [
        'jobs' => $GLOBALS['jobs'],
        'precision' => ini_get('precision'),
        'pi' => (string) M_PI,
    ];
});

// Objects may not cross; the runtime stays usable after a refusal.
try {
    $runtime->enter(function ($object) {}, [new stdClass]);
} catch (Error $e) {
    $refused = $e->getMessage();
}

// A job that dies is reported, and the next job runs.
try {
    $runtime->enter(function () {
        exit(1);
    });
} catch (brenvix\Exception $e) {
    $bailed = $e->getMessage();
}
$after = $runtime->enter(function () {
    return 'still running';
});

$runtime->close();

printf("sum: %d\n", $sum);
printf("words: %s\n", implode(' ', $words));
printf("worker: %d job(s) kept a global, precision %s, pi %s\n", $seen['jobs'], $seen['precision'], $seen['pi']);
printf("here: precision %s, pi %s\n", ini_get('precision'), (string) M_PI);
printf("refused: %s\n", $refused);
printf("exit in a job: %s; then: %s\n", $bailed, $after);
