--TEST--
umask() in a job reads the process's mask and refuses to change it; the worker's request never puts one back
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; process_umask.phpt covers earlier engines'); ?>
--FILE--
<?php
umask(022);
$r = new brenvix\Runtime();
$set = $r->enter(function () {
    try {
        $wrong = umask('x');
    } catch (TypeError $e) {
        $wrong = $e->getMessage();
    }
    return [umask(077), umask(), $wrong];
});
var_dump($set);
printf("owner: %03o\n", umask());
umask(002);
printf("job:   %03o\n", $r->enter(function () { return umask(); }));
try {
    $r->enter(function () { umask(); exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
printf("owner: %03o\n", umask());
$r->close();
printf("closed: %03o\n", umask());
?>
--EXPECTF--
Warning: umask() cannot change the mask of the process in a brenvix job in %s on line %d
array(3) {
  [0]=>
  NULL
  [1]=>
  int(18)
  [2]=>
  string(%d) "umask(): Argument #1 ($mask) must be of type int, string given"
}
owner: 022
job:   002
brenvix bailed out
owner: 002
closed: 002
