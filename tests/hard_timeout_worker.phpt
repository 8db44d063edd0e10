--TEST--
A worker's max_execution_time ends its own jobs and never the owner's request
--FILE--
<?php
function spin($seconds) {
    $end = microtime(true) + $seconds;
    $n = 0;
    while (microtime(true) < $end) {
        $n++;
    }
    return $n > 0;
}
$limited = new brenvix\Runtime(['max_execution_time' => '1', 'display_errors' => '0']);
$other = new brenvix\Runtime();
/* the owner works longer than the worker may */
var_dump(spin(1.5));
echo "owner still running\n";
try {
    $limited->enter(function () { for (;;) { } });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
var_dump($limited->enter(function () { return ini_get('max_execution_time'); }));
/* a job shorter than the limit, then another: each gets the whole limit */
var_dump($limited->enter(function () {
    $end = microtime(true) + 0.6;
    while (microtime(true) < $end) { }
    return 'short job';
}));
var_dump($limited->enter(function () {
    $end = microtime(true) + 0.6;
    while (microtime(true) < $end) { }
    return 'another short job';
}));
/* a runtime without a limit runs past it */
var_dump($other->enter(function () {
    $end = microtime(true) + 1.3;
    while (microtime(true) < $end) { }
    return 'unlimited';
}));
var_dump(spin(0.5));
$limited->close();
$other->close();
echo "done\n";
?>
--EXPECT--
bool(true)
owner still running
brenvix bailed out
string(1) "1"
string(9) "short job"
string(17) "another short job"
string(9) "unlimited"
bool(true)
done
