--TEST--
8.3: static variables whose initializers run when first reached, set or not yet set in the caller, in jobs of enter() and run()
--SKIPIF--
<?php if (PHP_VERSION_ID < 80300) die('skip 8.3 and later initialize statics at run time'); ?>
--FILE--
<?php
namespace job;

function make() {
    return function ($add) {
        static $mask = E_ALL;                /* a constant the namespace may shadow */
        static $count = count([1, 2, 3]);    /* a call */
        static $list = [PHP_INT_SIZE];
        $count += $add;
        $list[] = $add;
        return [$mask === \E_ALL, $count, $list];
    };
}

$r = new \brenvix\Runtime();
$fresh = make();
echo "not reached here: ", json_encode($r->enter($fresh, [1])), " ", json_encode($r->run($fresh, [2])->value()), "\n";
$warm = make();
echo "caller: ", json_encode($warm(10)), "\n";
echo "reached here:     ", json_encode($r->enter($warm, [1])), " ", json_encode($r->run($warm, [2])->value()), "\n";
echo "caller again: ", json_encode($warm(20)), "\n";
$r->close();
?>
--EXPECT--
not reached here: [true,4,[8,1]] [true,5,[8,2]]
caller: [true,13,[8,10]]
reached here:     [true,14,[8,10,1]] [true,15,[8,10,2]]
caller again: [true,33,[8,10,20]]
