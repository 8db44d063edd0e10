--TEST--
As the owner's request ends, jobs blocked with no time-out on its channels, or on a channel a job made, wake and fail; a job whose channel has no other holder left wakes at once
--FILE--
<?php
/* the last other holder goes: the job is woken as nothing else could wake it */
$alone = new brenvix\Runtime();
$f = $alone->run(function ($c) {
    try {
        $c->recv();
    } catch (brenvix\Exception $e) {
        echo 'forsaken job: ', $e->getMessage(), "\n";
    }
}, [new brenvix\Channel()]);
unset($f);
$alone->close();

$made = new brenvix\Runtime();
$ofJob = $made->enter(function () { return new brenvix\Channel(1); });
$ofJob->send('fills it');
$cases = [
    'recv'            => [new brenvix\Channel(), function ($c) { return $c->recv(); }],
    'send buffered'   => [new brenvix\Channel(1), function ($c) { return $c->send('x'); }],
    'send unbuffered' => [new brenvix\Channel(), function ($c) { return $c->send('x'); }],
    'a job\'s channel' => [$ofJob, function ($c) { return $c->send('x'); }],
];
$cases['send buffered'][0]->send('fills it');
$runtimes = [];
$ready = new brenvix\Channel(count($cases));
foreach ($cases as $case => [$c, $call]) {
    $runtimes[$case] = new brenvix\Runtime();
    $runtimes[$case]->run(function ($c, $ready, $case) {
        $ready->send($case);
        try {
            $case === 'recv' ? $c->recv() : $c->send('x');
            echo "$case: returned\n";
        } catch (brenvix\Exception $e) {
            echo "$case: ", $e->getMessage(), "\n";
        }
    }, [$c, $ready, $case]);
}
foreach ($cases as $case => $unused) {
    $ready->recv(30);
}
/* the runtimes, the channels and the futures stay for the request's end */
$GLOBALS['kept'] = [$runtimes, $cases, $made];
echo "script ends\n";
?>
--EXPECT--
forsaken job: brenvix channel closed
script ends
a job's channel: brenvix channel closed
send unbuffered: brenvix channel closed
send buffered: brenvix channel closed
recv: brenvix channel closed
