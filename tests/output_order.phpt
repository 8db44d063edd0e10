--TEST--
A job's output is written through the caller's output layer, where the call stands: the caller's buffers take it, in the order it was made
--FILE--
<?php
$r = new brenvix\Runtime;

ob_start();
echo 'a|';
$r->enter(function () { echo 'b|'; });
echo 'c|';
$s = ob_get_clean();
var_dump($s);

// Every kind of write, the job's own buffers, flush(), and the output
// before a result, all within the caller's buffer.
ob_start();
$v = $r->enter(function ($n) {
    echo "echo|";
    print "print|";
    printf("%s|", 'printf');
    file_put_contents('php://output', "php://output|");
    ob_start();
    echo "job's buffer|";
    ob_end_flush();
    ob_start();
    echo "dropped|";
    ob_end_clean();
    flush();
    echo "after flush|";
    return $n * 2;
}, [21]);
echo "result $v|";
var_dump(ob_get_clean());

// Two runtimes, in nested buffers of the caller.
$other = new brenvix\Runtime;
ob_start();
$r->enter(function () { echo "r1|"; });
ob_start();
$other->enter(function () { echo "other|"; });
$inner = ob_get_clean();
$r->enter(function () { echo "r2|"; });
$outer = ob_get_clean();
var_dump($inner, $outer);

// A handler of the caller's that calls a runtime while a job's output goes
// through it: the other runtime works, the one whose output it is refuses.
ob_start(function ($buffer) use ($r, $other) {
    if ($buffer === '') {
        return '';
    }
    try {
        $r->enter(function () {});
        $same = 'entered';
    } catch (brenvix\Exception $e) {
        $same = $e->getMessage();
    }
    try {
        $r->close();
    } catch (brenvix\Exception $e) {
        $same .= ', ' . $e->getMessage();
    }
    return $other->enter(function ($s) { return strtoupper($s); }, [$buffer]) . "($same)";
}, 1);
$r->enter(function () { echo "handled"; });
ob_end_flush();
echo "\n";
var_dump($r->enter(function () { return 'still works'; }));
$r->close();
$other->close();
?>
--EXPECT--
string(6) "a|b|c|"
string(66) "echo|print|printf|php://output|job's buffer|after flush|result 42|"
string(6) "other|"
string(6) "r1|r2|"
HANDLED(brenvix unusable, brenvix unusable)
string(11) "still works"
