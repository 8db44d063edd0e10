--TEST--
Future::cancel() of a job blocked with no time-out in recv() or send() stops it: its value is "brenvix job cancelled", a value it was sending is taken back, and the runtime's next job runs
--FILE--
<?php
$r = new brenvix\Runtime();
$cases = [
    'recv'            => 0,
    'send buffered'   => 1,
    'send unbuffered' => 0,
];
foreach ($cases as $case => $capacity) {
    $c = new brenvix\Channel($capacity);
    if ($case === 'send buffered') {
        $c->send('fills it');
    }
    $ready = new brenvix\Channel(1);
    $f = $r->run(function ($c, $ready, $case) {
        $ready->send('waiting');
        $case === 'recv' ? $c->recv() : $c->send('never received');
        return 'returned';
    }, [$c, $ready, $case]);
    $ready->recv(30);
    usleep(50000);
    $cancelled = $f->cancel();
    try {
        $value = $f->value(30);
    } catch (brenvix\Exception $e) {
        $value = $e->getMessage();
    }
    /* runs once the cancelled job has stopped */
    $next = $r->enter(function () { return 'next job'; });
    $left = [];
    try {
        for (;;) {
            $left[] = $c->recv(0.1);
        }
    } catch (brenvix\Exception $e) {
    }
    printf("%-16s cancel: %s, value: %s, left: [%s], next: %s\n", $case,
        var_export($cancelled, true), $value, implode(', ', $left), $next);
}
/* a job that catches what its wait throws is still stopped */
$c = new brenvix\Channel();
$f = $r->run(function ($c) {
    for (;;) {
        try {
            $c->recv(0.05);
        } catch (brenvix\Exception $e) {
        }
    }
}, [$c]);
usleep(200000);
var_dump($f->cancel());
try {
    $f->value(30);
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo $r->enter(function () { return 'runtime usable'; }), "\n";
$r->close();
?>
--EXPECT--
recv             cancel: true, value: brenvix job cancelled, left: [], next: next job
send buffered    cancel: true, value: brenvix job cancelled, left: [fills it], next: next job
send unbuffered  cancel: true, value: brenvix job cancelled, left: [], next: next job
bool(true)
brenvix job cancelled
runtime usable
