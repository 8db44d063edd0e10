--TEST--
Future::cancel() of queued jobs in any order: every other job gives its own value and output, also where the cancelled job was the first of its code since its kept copy's slot changed hands
--FILE--
<?php
$small = getenv('USE_ZEND_ALLOC') === '0';
$gate = tempnam(sys_get_temp_dir(), 'brenvix');
unlink($gate);
/* holds the worker until the caller has queued and cancelled everything */
$block = function (string $gate) {
    for ($i = 0; $i < 600000 && !file_exists($gate); $i++) {
        usleep(1000);
    }
    return file_exists($gate);
};
/* more codes than the worker keeps copies of: slots change hands as the jobs are given */
$codes = [];
for ($k = 0; $k < 11; $k++) {
    $codes[] = eval("return function (\$x) use (\$k) { echo \"\$k:\$x,\"; return [$k, \$k, \$x]; };");
}
$r = new brenvix\Runtime();
$first = $r->run($block, [$gate]);

/* a table of orders: each picks which of the queued jobs to cancel */
$count = $small ? 400 : 4000;
$orders = [
    'the first of each run' => function ($i) { return $i % 3 === 0; },
    'the last of each run' => function ($i) { return $i % 3 === 2 || $i % 13 === 0; },
    'runs of seven' => function ($i) { return intdiv($i, 7) % 2 === 1; },
    'none' => function ($i) { return false; },
];
$jobs = [];
foreach ($orders as $name => $pick) {
    for ($i = 0; $i < $count / count($orders); $i++) {
        /* runs of three of one code: the first of a run brings it to a slot */
        $k = (intdiv($i, 3) * 5 + strlen($name)) % count($codes);
        $jobs[] = [$name, $k, count($jobs), $r->run($codes[$k], [count($jobs)]), $pick($i)];
    }
}
/* cancelled newest first, oldest first, and shuffled: the queue's ends and middle */
$chosen = array_keys(array_filter($jobs, function ($job) { return $job[4]; }));
mt_srand(7);
shuffle($chosen);
$chosen = array_merge(array_reverse(array_slice($chosen, 0, 50)), array_slice($chosen, 50));
$said = [];
foreach ($chosen as $at) {
    $said[] = $jobs[$at][3]->cancel();
}
echo "cancelled a fifth or more: ", var_export(count($chosen) * 5 >= count($jobs), true), ", each said so: ", var_export(!in_array(false, $said, true), true), "\n";
echo "again: ", var_export($jobs[$chosen[0]][3]->cancel(), true), "\n";
echo "first still running: ", var_export(!$first->done(), true), "\n";

touch($gate);
echo "first: ", var_export($first->value(), true), "\n";
unlink($gate);

$wrong = [];
$expected = '';
ob_start();
foreach ($jobs as [$name, $k, $x, $future, $cancelled]) {
    try {
        $value = $future->value();
        if ($cancelled || $value !== [$k, $k, $x]) {
            $wrong[] = "$name $x: " . json_encode($value);
        }
        $expected .= "$k:$x,";
    } catch (brenvix\Exception $e) {
        if (!$cancelled || $e->getMessage() !== 'brenvix job cancelled') {
            $wrong[] = "$name $x: " . $e->getMessage();
        }
    }
}
$output = ob_get_clean();
echo "wrong: ", json_encode(array_slice($wrong, 0, 5)), "\n";
echo "output of the others alone, in order: ", var_export($output === $expected, true), "\n";

/* after all of it, the worker and its kept copies are as good as new */
$after = [];
foreach ($codes as $k => $code) {
    $after[] = $r->run($code, [-1]);
}
ob_start();
$values = array_map(function ($f) { return $f->value()[0]; }, $after);
ob_end_clean();
echo "after: ", implode(' ', $values), "\n";
$r->close();
?>
--EXPECT--
cancelled a fifth or more: true, each said so: true
again: true
first still running: true
first: true
wrong: []
output of the others alone, in order: true
after: 0 1 2 3 4 5 6 7 8 9 10
