--TEST--
A file the owner cached with opcache, included by a runtime that disables functions it calls, fails those calls as in a plain request
--SKIPIF--
<?php
$status = function_exists('opcache_get_status') ? opcache_get_status(false) : false;
if (!$status || !$status['opcache_enabled']) die('skip opcache is not loaded and enabled');
?>
--INI--
opcache.file_update_protection=0
--FILE--
<?php
/* compiled and cached in the owner, where every function is there: a call
 * bound to its function, 8.4's frameless call, the instruction strlen()
 * becomes, and a call_user_func() of a literal bound to its callable */
$lib = __DIR__ . '/opcache_disabled_cached.tmp.php';
file_put_contents($lib, '<?php
function disabled_as($call) {
    error_clear_last();
    try {
        $value = @$call();
    } catch (Error $e) {
        return preg_match("/^Call to undefined function (\w+)\(\)$/", $e->getMessage(), $m) ? "$m[1] disabled" : $e->getMessage();
    }
    $last = error_get_last();
    return $last && preg_match("/^(\w+)\(\) has been disabled/", $last["message"], $m) ? "$m[1] disabled" : $value;
}
function lib_calls($s) {
    $out = [];
    try { $out[] = strrev($s); } catch (Error $e) { $out[] = $e->getMessage(); }
    try { $out[] = str_replace("a", "b", $s); } catch (Error $e) { $out[] = $e->getMessage(); }
    try { $out[] = strlen($s); } catch (Error $e) { $out[] = $e->getMessage(); }
    try { $out[] = call_user_func("strrev", $s); } catch (Error $e) { $out[] = $e->getMessage(); }
    return $out;
}
function lib_disabled($s) {
    return [
        disabled_as(function () use ($s) { return strrev($s); }),
        disabled_as(function () use ($s) { return str_replace("a", "b", $s); }),
        disabled_as(function () use ($s) { return strlen($s); }),
        disabled_as(function () use ($s) { return call_user_func("ucfirst", $s); }),
    ];
}
');
require $lib;
echo json_encode(lib_calls('abc')), ' ', json_encode(opcache_is_script_cached($lib)), "\n";

$job = function ($lib) { require_once $lib; return [lib_disabled('abc'), ini_get('opcache.enable')]; };
$runtimes = [
    'by a job'       => ['disable_functions' => 'strrev,str_replace,strlen,call_user_func'],
    'by a bootstrap' => ['disable_functions' => ['strrev', 'str_replace', 'strlen', 'call_user_func'], 'auto_prepend_file' => $lib],
    'none disabled'  => ['disable_functions' => ','],
];
foreach ($runtimes as $name => $ini) {
    $runtime = new brenvix\Runtime($ini);
    echo str_pad($name, 16), json_encode($runtime->enter($job, [$lib])), "\n";
    try {
        $runtime->enter(function () { exit(1); });
    } catch (brenvix\Exception $e) {
        echo str_pad('', 16), json_encode($runtime->enter($job, [$lib])), "\n";
    }
    $runtime->close();
}
/* the owner's cached code is as it was */
echo json_encode(lib_calls('abc')), ' ', json_encode(opcache_is_script_cached($lib)), "\n";
?>
--CLEAN--
<?php
@unlink(__DIR__ . '/opcache_disabled_cached.tmp.php');
?>
--EXPECT--
["cba","bbc",3,"cba"] true
by a job        [["strrev disabled","str_replace disabled","strlen disabled","call_user_func disabled"],"0"]
                [["strrev disabled","str_replace disabled","strlen disabled","call_user_func disabled"],"0"]
by a bootstrap  [["strrev disabled","str_replace disabled","strlen disabled","call_user_func disabled"],"0"]
                [["strrev disabled","str_replace disabled","strlen disabled","call_user_func disabled"],"0"]
none disabled   [["cba","bbc",3,"Abc"],"1"]
                [["cba","bbc",3,"Abc"],"1"]
["cba","bbc",3,"cba"] true
