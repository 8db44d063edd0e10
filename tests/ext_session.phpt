--TEST--
Sessions in jobs: files in a save path given per runtime, written in one job and read in the next
--SKIPIF--
<?php if (!extension_loaded('session')) die('skip session not loaded'); ?>
--INI--
display_errors=1
session.save_path=
--FILE--
<?php
$base = tempnam(sys_get_temp_dir(), 'brenvix-session-');
unlink($base);
$dirs = ['one' => "$base/one", 'two' => "$base/two"];
foreach ($dirs as $dir) {
    mkdir($dir, 0700, true);
}
/* a worker sends no response headers, so no cookies */
function configuration($dir) {
    return ['session.save_path' => $dir, 'session.use_cookies' => '0', 'session.cache_limiter' => ''];
}
$write = function ($id, array $values) {
    session_id($id);
    if (!session_start()) {
        return 'not started';
    }
    foreach ($values as $key => $value) {
        $_SESSION[$key] = $value;
    }
    $path = session_save_path();
    session_write_close();
    return [$path === ini_get('session.save_path'), session_status() === PHP_SESSION_NONE];
};
$read = function ($id) {
    session_id($id);
    if (!session_start()) {
        return 'not started';
    }
    $data = $_SESSION;
    session_write_close();
    return $data;
};

$r = new brenvix\Runtime(configuration($dirs['one']));
$same = new brenvix\Runtime(configuration($dirs['one']));
$other = new brenvix\Runtime(configuration($dirs['two']));
var_dump($r->enter($write, ['brenvix1', ['count' => 1, 'list' => ['a', 'b']]]));
echo "next job:      ", json_encode($r->enter($read, ['brenvix1'])), "\n";
echo "same path:     ", json_encode($same->enter($read, ['brenvix1'])), "\n";
echo "other path:    ", json_encode($other->enter($read, ['brenvix1'])), "\n";
var_dump($same->enter($write, ['brenvix1', ['count' => 2]]));
echo "changed:       ", json_encode($r->enter($read, ['brenvix1'])), "\n";
var_dump(file_get_contents($dirs['one'] . '/sess_brenvix1'));

echo "-- left open by a job, written when its request ends\n";
var_dump($other->enter(function () {
    session_id('open');
    session_start();
    $_SESSION['left'] = 'open';
    return session_status() === PHP_SESSION_ACTIVE;
}));
var_dump($other->enter(function () { return [session_status() === PHP_SESSION_ACTIVE, session_id(), $_SESSION]; }));
$other->close();
var_dump(file_get_contents($dirs['two'] . '/sess_open'));

echo "-- the owner's session state\n";
var_dump(session_status() === PHP_SESSION_NONE, session_id(), session_save_path(), isset($_SESSION),
    ini_get('session.use_cookies'), ini_get('session.cache_limiter'));
$r->close();
$same->close();
foreach ($dirs as $dir) {
    array_map('unlink', glob("$dir/sess_*"));
    rmdir($dir);
}
rmdir($base);
?>
--EXPECT--
array(2) {
  [0]=>
  bool(true)
  [1]=>
  bool(true)
}
next job:      {"count":1,"list":["a","b"]}
same path:     {"count":1,"list":["a","b"]}
other path:    []
array(2) {
  [0]=>
  bool(true)
  [1]=>
  bool(true)
}
changed:       {"count":2,"list":["a","b"]}
string(45) "count|i:2;list|a:2:{i:0;s:1:"a";i:1;s:1:"b";}"
-- left open by a job, written when its request ends
bool(true)
array(3) {
  [0]=>
  bool(true)
  [1]=>
  string(4) "open"
  [2]=>
  array(1) {
    ["left"]=>
    string(4) "open"
  }
}
string(16) "left|s:4:"open";"
-- the owner's session state
bool(true)
string(0) ""
string(0) ""
bool(false)
string(1) "1"
string(7) "nocache"
