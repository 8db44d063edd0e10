--TEST--
A runtime's auto_prepend_file is its bootstrap: included as its worker's request opens and again after every bailout, so that an autoloader and a library serve every job
--FILE--
<?php
$dir = __DIR__ . '/bootstrap.tmp';
@mkdir($dir);
file_put_contents("$dir/Greeter.php", '<?php namespace Lib; class Greeter { static $made = 0; function __construct() { self::$made++; } function greet($n) { return "hello $n"; } }');
file_put_contents("$dir/bootstrap.php", '<?php
echo "bootstrap in ", PHP_SAPI, "\n";
spl_autoload_register(function ($class) {
    if (strpos($class, "Lib\\\\") === 0) {
        require __DIR__ . "/" . substr($class, 4) . ".php";
    }
});
function lib_sum(array $a) { return array_sum($a); }
const LIB_VERSION = "1.2";
$GLOBALS["container"] = ["db" => "sqlite"];
');
$r = new brenvix\Runtime(['auto_prepend_file' => "$dir/bootstrap.php", 'memory_limit' => '32M', 'display_errors' => '0']);
$use = function ($i) {
    $g = new Lib\Greeter();
    return [$g->greet($i), lib_sum([$i, 1]), LIB_VERSION, $GLOBALS['container']['db'], Lib\Greeter::$made];
};
$failing = [
    'fatal error' => function () { undefined_function(); },
    'exit()'      => function () { exit(2); },
    'exception'   => function () { throw new RuntimeException('job failed'); },
];
echo json_encode($r->enter($use, [0])), "\n";
$i = 1;
foreach ($failing as $name => $job) {
    try {
        $r->enter($job);
        echo "$name: no failure\n";
    } catch (brenvix\Exception $e) {
        echo "$name: ", $e->getMessage(), "\n";
    }
    /* the code is loaded again after a bailout: the class counts from 1 again */
    echo json_encode($r->enter($use, [$i++])), "\n";
}
/* jobs of run() between failures, and one cancelled while running */
$futures = [];
for ($k = 0; $k < 6; $k++) {
    $futures[] = $r->run($k % 2 ? function () { exit(1); } : $use, [$k]);
}
foreach ($futures as $k => $f) {
    try {
        $value = json_encode($f->value());
    } catch (brenvix\Exception $e) {
        $value = $e->getMessage();
    }
    echo "run $k: $value\n";
}
$f = $r->run(function () { for (;;) { } });
usleep(100000);
$f->cancel();
echo "after a cancel: ", json_encode($r->enter($use, [9])), "\n";
/* the bootstrap counts as included, as a plain request's prepend: require_once skips it */
echo "required once: ", json_encode($r->enter(function ($dir) {
    return [require_once "$dir/bootstrap.php", ini_get('auto_prepend_file') === "$dir/bootstrap.php"];
}, [$dir])), "\n";
$r->close();
?>
--CLEAN--
<?php
$dir = __DIR__ . '/bootstrap.tmp';
@unlink("$dir/Greeter.php");
@unlink("$dir/bootstrap.php");
@rmdir($dir);
?>
--EXPECT--
bootstrap in cli
["hello 0",1,"1.2","sqlite",1]
bootstrap in cli
fatal error: brenvix bailed out
["hello 1",2,"1.2","sqlite",1]
bootstrap in cli
exit(): brenvix bailed out
["hello 2",3,"1.2","sqlite",1]
bootstrap in cli
exception: brenvix bailed out
["hello 3",4,"1.2","sqlite",1]
run 0: ["hello 0",1,"1.2","sqlite",2]
bootstrap in cli
run 1: brenvix bailed out
run 2: ["hello 2",3,"1.2","sqlite",1]
bootstrap in cli
run 3: brenvix bailed out
run 4: ["hello 4",5,"1.2","sqlite",1]
bootstrap in cli
run 5: brenvix bailed out
after a cancel: ["hello 9",10,"1.2","sqlite",1]
required once: [true,true]
