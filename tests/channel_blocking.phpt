--TEST--
Each blocking call of a channel, in the owner and in a job: its time-out ends it with "brenvix timed out" (an unsent value is taken back), and close() from the other thread ends it with "brenvix channel closed"
--FILE--
<?php
function attempt(callable $call) {
    try {
        $call();
        return 'returned';
    } catch (brenvix\Exception $e) {
        return $e->getMessage();
    }
}
/* a channel in the state each call blocks in */
function blocked(string $case): brenvix\Channel {
    $c = new brenvix\Channel($case === 'send unbuffered' ? 0 : 1);
    if ($case === 'send buffered') {
        $c->send('fills it');
    }
    return $c;
}
$calls = [
    'recv'            => function ($c, $t) { return $c->recv($t); },
    'send buffered'   => function ($c, $t) { return $c->send('x', $t); },
    'send unbuffered' => function ($c, $t) { return $c->send('x', $t); },
];
$r = new brenvix\Runtime();

foreach ($calls as $case => $call) {
    /* time-outs: another object holds the channel, so the wait may end */
    $c = blocked($case);
    $other = $r->enter(function ($c) { return $c; }, [$c]);
    $owner = attempt(function () use ($call, $c) { return $call($c, 0.2); });
    $job = $r->enter(function ($c, $case) {
        try {
            $case === 'recv' ? $c->recv(0.2) : $c->send('x', 0.2);
            return 'returned';
        } catch (brenvix\Exception $e) {
            return $e->getMessage();
        }
    }, [$c, $case]);
    $left = $case === 'send unbuffered' ? attempt(function () use ($c) { return $c->recv(0); }) : '-';
    printf("%-16s time-out in owner: %s, in job: %s, left behind: %s\n", $case, $owner, $job, $left);
}

foreach ($calls as $case => $call) {
    /* the job blocks with no time-out, the owner closes */
    $c = blocked($case);
    $ready = new brenvix\Channel(1);
    $f = $r->run(function ($c, $ready, $case) {
        $ready->send('waiting');
        try {
            $case === 'recv' ? $c->recv() : $c->send('x');
            return 'returned';
        } catch (brenvix\Exception $e) {
            return $e->getMessage();
        }
    }, [$c, $ready, $case]);
    $ready->recv(30);
    usleep(50000);
    $c->close();
    $job = $f->value(30);

    /* the owner blocks with no time-out, the job closes */
    $c = blocked($case);
    $f = $r->run(function ($c) { usleep(100000); $c->close(); }, [$c]);
    $owner = attempt(function () use ($call, $c) { return $call($c, null); });
    $f->value(30);
    printf("%-16s closed while the job waits: %s, while the owner waits: %s\n", $case, $job, $owner);
}

/* a buffered value sent before close() is received still, by any thread */
$c = new brenvix\Channel(2);
$r->enter(function ($c) { $c->send('before close'); $c->close(); }, [$c]);
echo attempt(function () use ($c) { return print($c->recv(0) . "\n"); }), ', then: ', attempt(function () use ($c) { return $c->recv(); }), "\n";
?>
--EXPECT--
recv             time-out in owner: brenvix timed out, in job: brenvix timed out, left behind: -
send buffered    time-out in owner: brenvix timed out, in job: brenvix timed out, left behind: -
send unbuffered  time-out in owner: brenvix timed out, in job: brenvix timed out, left behind: brenvix timed out
recv             closed while the job waits: brenvix channel closed, while the owner waits: brenvix channel closed
send buffered    closed while the job waits: brenvix channel closed, while the owner waits: brenvix channel closed
send unbuffered  closed while the job waits: brenvix channel closed, while the owner waits: brenvix channel closed
before close
returned, then: brenvix channel closed
