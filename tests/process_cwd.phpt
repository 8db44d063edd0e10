--TEST--
A runtime's jobs start in the directory its owner was in when it created it; chdir() in a job moves the worker alone
--FILE--
<?php
$top = sys_get_temp_dir() . '/brenvix_process_cwd_' . getmypid();
@mkdir("$top/sub", 0777, true);
file_put_contents("$top/f.txt", "top");
file_put_contents("$top/sub/f.txt", "sub");
$where = function () { return basename(getcwd()) . ':' . file_get_contents('f.txt') . ':' . trim(shell_exec('cat f.txt')); };

chdir($top);
$early = new brenvix\Runtime();
chdir("$top/sub");
$r = new brenvix\Runtime();

echo "owner:         ", $where(), "\n";
echo "runtime:       ", $r->enter($where), "\n";
echo "earlier one:   ", $early->enter($where), "\n";
echo "job's chdir:   ", json_encode($r->enter(function () { return chdir('..'); })), "\n";
echo "next job:      ", $r->enter($where), "\n";
echo "owner:         ", $where(), "\n";
try {
    $r->enter(function () { chdir('/'); exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo "after bailout: ", $r->enter($where), "\n";
$r->close();
$early->close();
echo "owner:         ", $where(), "\n";
?>
--CLEAN--
<?php
$top = sys_get_temp_dir() . '/brenvix_process_cwd_' . getmypid();
@unlink("$top/sub/f.txt");
@unlink("$top/f.txt");
@rmdir("$top/sub");
@rmdir($top);
?>
--EXPECTF--
owner:         sub:sub:sub
runtime:       sub:sub:sub
earlier one:   brenvix_process_cwd_%d:top:top
job's chdir:   true
next job:      brenvix_process_cwd_%d:top:top
owner:         sub:sub:sub
brenvix bailed out
after bailout: sub:sub:sub
owner:         sub:sub:sub
