--TEST--
A runtime reached through a WeakReference: nothing of it can run while it is destroyed, and afterwards it is gone
--SKIPIF--
<?php if (PHP_VERSION_ID < 70400) die("skip WeakReference is 7.4's"); ?>
--FILE--
<?php
class Reacher {
    public $weak;
    function __destruct() {
        $r = $this->weak->get();
        if (!$r) { echo "reacher: runtime gone\n"; return; }
        foreach (['enter' => function ($r) { return $r->enter(function () { return 1; }); },
                  'close' => function ($r) { return $r->close(); }] as $name => $call) {
            try { var_dump($call($r)); } catch (Throwable $e) { echo "reacher $name: ", $e->getMessage(), "\n"; }
        }
    }
}
$r = new brenvix\Runtime;
$weak = WeakReference::create($r);
$reacher = new Reacher;
$reacher->weak = $weak;
try {
    $r->reacher = $reacher;
} catch (Error $e) {
    echo $e->getMessage(), "\n";
}
var_dump($r->enter(function () { return 'still usable'; }));
unset($r);
var_dump($weak->get());
unset($reacher);

/* the same, closed first */
$r = new brenvix\Runtime;
$weak = WeakReference::create($r);
$r->close();
try { $r->close(); } catch (brenvix\Exception $e) { echo $e->getMessage(), "\n"; }
unset($r);
var_dump($weak->get());
echo "done\n";
?>
--EXPECT--
brenvix\Runtime object cannot have properties
string(12) "still usable"
NULL
reacher: runtime gone
brenvix unusable
NULL
done
