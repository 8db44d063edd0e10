<?php
/* Every kind of bailout, many times on one runtime, each followed by a job
 * whose answer is checked. Prints one line per kind and "FAULTS OK" last. */
$rounds = (int) ($argv[1] ?? 10000);
$r = new brenvix\Runtime(['memory_limit' => '8M', 'display_errors' => '0', 'log_errors' => '0']);
$kinds = [
    'memory limit' => function () { $a = []; while (true) { $a[] = str_repeat('m', 4096); } },
    'exit'         => function () { exit(1); },
    'exception'    => function () { throw new RuntimeException('uncaught'); },
    'fatal error'  => function () { undefined_function_of_the_fault_test(); },
];
if (getenv('USE_ZEND_ALLOC') === '0') {
    unset($kinds['memory limit']);   /* the engine enforces it only with its own allocator */
}
$check = function ($n, $s) { return [$n * 3, strrev($s), count(array_fill(0, 1000, $n))]; };
$failures = 0;
foreach ($kinds as $name => $job) {
    $reported = $correct = 0;
    for ($i = 0; $i < $rounds; $i++) {
        try {
            $r->enter($job);
        } catch (brenvix\Exception $e) {
            $reported += $e->getMessage() === 'brenvix bailed out';
        }
        $correct += $r->enter($check, [$i, "abc$i"]) === [$i * 3, strrev("abc$i"), 1000];
    }
    printf("%-12s %d bailouts reported, %d following jobs correct, of %d\n", $name, $reported, $correct, $rounds);
    $failures += ($rounds - $reported) + ($rounds - $correct);
}
$r->close();
echo $failures ? "FAULTS FAILED: $failures\n" : "FAULTS OK\n";
exit($failures ? 1 : 0);
