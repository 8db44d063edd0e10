--TEST--
Sessions with the default cookie settings in jobs: started as in the CLI, read in later jobs and after a bailout's restart; headers go nowhere
--SKIPIF--
<?php if (!extension_loaded('session')) die('skip session not loaded'); ?>
--INI--
display_errors=1
session.save_path=
--FILE--
<?php
$dir = tempnam(sys_get_temp_dir(), 'brenvix-session-');
unlink($dir);
mkdir($dir, 0700);

/* what a request of the CLI shows before its first output */
$headers = function () {
    $before = headers_sent();
    $started = session_start();
    header('X-Brenvix: job');
    $cookie = setcookie('brenvix', 'job');
    $list = headers_list();
    session_write_close();
    return [$before, $started, $cookie, $list, headers_sent()];
};
$write = function ($id, $value) {
    session_id($id);
    $started = session_start();
    $_SESSION['value'] = $value;
    session_write_close();
    return $started;
};
$read = function ($id) {
    $open = session_status() === PHP_SESSION_ACTIVE;
    session_id($id);
    session_start();
    $data = $_SESSION;
    session_write_close();
    return [$open, $data];
};

$r = new brenvix\Runtime(['session.save_path' => $dir]);
echo "worker: ", json_encode($r->enter($headers)), "\n";
echo "plain:  ", shell_exec(escapeshellarg(PHP_BINARY) . ' -n -d session.save_path=' . escapeshellarg($dir)
    . ' -r ' . escapeshellarg('$f = ' . '
    function () {
        $before = headers_sent();
        $started = session_start();
        header("X-Brenvix: job");
        $cookie = setcookie("brenvix", "job");
        $list = headers_list();
        session_write_close();
        return [$before, $started, $cookie, $list, headers_sent()];
    }; echo json_encode($f());')), "\n";

echo "-- written in one job, read in the next\n";
var_dump($r->enter($write, ['brenvix-a', 'one']));
echo json_encode($r->enter($read, ['brenvix-a'])), "\n";

echo "-- left open by a job that exits: written as its request ends\n";
try {
    $r->enter(function () {
        session_id('brenvix-b');
        session_start();
        $_SESSION['value'] = 'before exit';
        exit;
    });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo json_encode($r->enter($read, ['brenvix-b'])), "\n";
var_dump($r->enter($write, ['brenvix-c', 'after the restart']));
$r->close();
var_dump(file_get_contents("$dir/sess_brenvix-c"));

echo "-- the owner\n";
var_dump(session_status() === PHP_SESSION_NONE, headers_list(), isset($_SESSION));
array_map('unlink', glob("$dir/sess_*"));
rmdir($dir);
?>
--EXPECT--
worker: [false,true,true,[],false]
plain:  [false,true,true,[],false]
-- written in one job, read in the next
bool(true)
[false,{"value":"one"}]
-- left open by a job that exits: written as its request ends
brenvix bailed out
[false,{"value":"before exit"}]
bool(true)
string(31) "value|s:17:"after the restart";"
-- the owner
bool(true)
array(0) {
}
bool(false)
