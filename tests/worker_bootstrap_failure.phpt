--TEST--
A bootstrap that fails at start fails the constructor with the detail as its previous and leaves no worker; one that fails after a bailout leaves the runtime unusable
--INI--
pcre.jit=0
--FILE--
<?php
$dir = __DIR__ . '/bootstrap-failure.tmp';
@mkdir($dir);
$files = [
    'parse error'  => '<?php function broken( {',
    'exception'    => '<?php throw new RuntimeException("no configuration", 7);',
    'exit()'       => '<?php echo "leaving\n"; exit(3);',
    'fatal error'  => '<?php undefined_in_bootstrap();',
    'missing file' => null,
];
function threads() {
    return count(glob('/proc/self/task/*'));
}
$threads = threads();
foreach ($files as $name => $code) {
    $path = "$dir/" . str_replace(' ', '_', $name) . '.php';
    if ($code !== null) {
        file_put_contents($path, $code);
    }
    for ($round = 0; $round < 2; $round++) {
        try {
            $r = new brenvix\Runtime(['auto_prepend_file' => $path, 'memory_limit' => '16M', 'display_errors' => '0']);
            echo "$name: constructed\n";
        } catch (brenvix\Exception $e) {
            $previous = $e->getPrevious();
            /* the engines word a parse error and a missing file apart */
            $message = preg_replace(['/ \((tried|include_path).*| at \S+/', '/^Unknown: /', '/^syntax error.*/'], ['', '', 'syntax error'], $previous->getMessage());
            $detail = get_class($previous) . ': ' . $message;
            if ($round === 0) {
                printf("%-12s %s; %s\n", $name, $e->getMessage(), str_replace($dir, 'DIR', $detail));
            }
        }
    }
}
echo "threads left: ", threads() - $threads, "\n";

/* the bootstrap fails once a job has changed what it reads, after a bailout */
$flag = "$dir/flag";
@unlink($flag);
file_put_contents("$dir/flagged.php", '<?php if (file_exists(__DIR__ . "/flag")) { throw new LogicException("flag is up"); } function flagged() { return "loaded"; }');
$r = new brenvix\Runtime(['auto_prepend_file' => "$dir/flagged.php", 'display_errors' => '0']);
echo "first: ", $r->enter(function () { return flagged(); }), "\n";
/* the breaking job waits until the next is queued behind it */
$go = "$dir/go";
@unlink($go);
$breaking = $r->run(function ($flag, $go) {
    for ($i = 0; $i < 6000 && !file_exists($go); $i++) {
        usleep(10000);
    }
    touch($flag);
    exit(1);
}, [$flag, $go]);
$queued = $r->run(function () { return flagged(); });
touch($go);
foreach (['breaking' => $breaking, 'queued' => $queued] as $name => $f) {
    try {
        $value = $f->value();
    } catch (brenvix\Exception $e) {
        $value = $e->getMessage();
    }
    echo "$name: $value\n";
}
foreach ([
    'enter' => function () use ($r) { $r->enter(function () { return 1; }); },
    'run'   => function () use ($r) { $r->run(function () { return 1; }); },
    'close' => function () use ($r) { $r->close(); },
] as $name => $call) {
    try {
        $call();
        echo "$name: accepted\n";
    } catch (brenvix\Exception $e) {
        echo "$name: ", $e->getMessage(), "\n";
    }
}
/* its futures hold it */
unset($r, $breaking, $queued, $f, $call);
echo "threads left: ", threads() - $threads, "\n";
?>
--CLEAN--
<?php
$dir = __DIR__ . '/bootstrap-failure.tmp';
foreach (glob("$dir/*") as $file) {
    unlink($file);
}
@rmdir($dir);
?>
--EXPECT--
parse error  brenvix bootstrap failed; ParseError: syntax error
exception    brenvix bootstrap failed; RuntimeException: no configuration
leaving
exit()       brenvix bootstrap failed; brenvix\Exception: exit(3)
leaving
fatal error  brenvix bootstrap failed; Error: Call to undefined function undefined_in_bootstrap()
missing file brenvix bootstrap failed; brenvix\Exception: Failed opening required 'DIR/missing_file.php'
threads left: 0
first: loaded
breaking: brenvix bailed out
queued: brenvix bailed out
enter: brenvix unusable
run: brenvix unusable
close: brenvix unusable
threads left: 0
