--TEST--
A job whose values' destructors exit fails, and leaves nothing behind in either thread
--FILE--
<?php
$classes = tempnam(sys_get_temp_dir(), 'brenvix-classes-');
file_put_contents($classes, '<?php class ExitsOnDestruction { function __destruct() { exit(3); } }');
$r = new brenvix\Runtime();
$define = function ($file) { require $file; };
$cases = [
    'result'          => function () { return new ExitsOnDestruction; },
    'inside a result' => function () { return ['x', [new ExitsOnDestruction]]; },
    'local'           => function () { $o = new ExitsOnDestruction; return 'local'; },
    'static'          => function () { static $o; $o = new ExitsOnDestruction; return 'static'; },
];
foreach ($cases as $name => $job) {
    $r->enter($define, [$classes]);
    try {
        $result = $r->enter($job);
        echo "$name: ", json_encode($result), "\n";
    } catch (brenvix\Exception $e) {
        echo "$name: ", $e->getMessage(), "\n";
    }
    /* the worker's request was opened anew */
    var_dump($r->enter(function () { return class_exists('ExitsOnDestruction', false); }));
}
$r->close();
unlink($classes);
?>
--EXPECT--
result: brenvix bailed out
bool(false)
inside a result: brenvix bailed out
bool(false)
local: brenvix bailed out
bool(false)
static: brenvix bailed out
bool(false)
