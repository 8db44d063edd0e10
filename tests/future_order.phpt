--TEST--
A runtime's jobs run one at a time in the order given, enter() after queued jobs; their output is written by the caller, in job order, where each is collected or its future dropped
--FILE--
<?php
$r = new brenvix\Runtime();
function job($name, $wait = 0) {
    return function ($name, $wait) {
        usleep($wait);
        echo "<$name>";
        return $name;
    };
}
function run($r, $name, $wait = 0) {
    return $r->run(job($name, $wait), [$name, $wait]);
}
$cases = [
    'value() in order' => function ($r) {
        $a = run($r, 'a', 50000); $b = run($r, 'b');
        echo '[', $a->value(), ']'; echo '[', $b->value(), ']';
    },
    'the later collected first' => function ($r) {
        $a = run($r, 'a', 50000); $b = run($r, 'b');
        echo '[', $b->value(), ']'; echo '[', $a->value(), ']';
    },
    'enter() after queued jobs' => function ($r) {
        $a = run($r, 'a', 50000); $b = run($r, 'b');
        echo '[', $r->enter(job('e'), ['e', 0]), ']';
        echo '[', $a->value(), $b->value(), ']';
    },
    'buffered around enter()' => function ($r) {
        $a = run($r, 'a', 50000);
        ob_start(); echo 'x|'; $r->enter(job('e'), ['e', 0]); echo '|y'; $s = ob_get_clean();
        echo "(buffer $s)"; $a->value();
    },
    'buffered around value()' => function ($r) {
        $a = run($r, 'a');
        ob_start(); echo 'x|'; $a->value(); echo '|y'; $s = ob_get_clean();
        echo "(buffer $s)";
    },
    'a future dropped when done' => function ($r) {
        $a = run($r, 'a'); while (!$a->done()) { usleep(1000); } echo '|'; unset($a); echo '|';
    },
    'collected after a later one' => function ($r) {
        $a = run($r, 'a'); $b = run($r, 'b'); $r->enter(function () {}); echo '|', $a->value(), '|';
    },
    'a future dropped before' => function ($r) {
        run($r, 'a', 50000); echo '|'; $b = run($r, 'b'); echo '|'; $b->value();
    },
    'close with queued jobs' => function ($r) {
        $a = run($r, 'a', 50000); run($r, 'b'); $c = run($r, 'c');
        echo '|'; $r->close(); echo '|', $a->value(), $c->value(), '|';
    },
];
$cases += [
    'a runtime dropped' => function ($r) {
        run($r, 'a', 50000); run($r, 'b');
        echo '|'; unset($r); echo '|';
    },
    'a runtime its futures keep' => function ($r) {
        $a = run($r, 'a', 50000); $b = run($r, 'b');
        echo '|'; unset($r); echo '|', $b->value(), '|';
    },
];
foreach ($cases as $name => $case) {
    echo str_pad($name, 28);
    $case(new brenvix\Runtime());
    echo "\n";
}
// The worker keeps copies of the last eight functions it ran. A cancelled
// job of a new function would have replaced the oldest; the next job of
// that function still runs its own code.
$r = new brenvix\Runtime();
$codes = [function () { return 1; }, function () { return 2; }, function () { return 3; }, function () { return 4; },
    function () { return 5; }, function () { return 6; }, function () { return 7; }, function ($wait = 0) { usleep($wait); return 8; }];
foreach ($codes as $code) {
    $r->enter($code);
}
$busy = $r->run($codes[7], [50000]);
$new = function () { return 'new'; };
$cancelled = $r->run($new);
echo 'cancelled: ', var_export($cancelled->cancel(), true), ', then: ', $r->run($new)->value(), ', ', $r->enter($codes[0]), "\n";
?>
--EXPECT--
value() in order            [<a>a][<b>b]
the later collected first   [<a><b>b][a]
enter() after queued jobs   [<a><b><e>e][ab]
buffered around enter()     (buffer x|<a><e>|y)
buffered around value()     (buffer x|<a>|y)
a future dropped when done  |<a>|
collected after a later one <a><b>|a|
a future dropped before     ||<a><b>
close with queued jobs      |<a><b><c>|ac|
a runtime dropped           |<a><b>|
a runtime its futures keep  ||<a><b>b|
cancelled: true, then: new, 1
