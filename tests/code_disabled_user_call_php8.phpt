--TEST--
call_user_func() and call_user_func_array() of a callable named at run time throw where the worker disabled them
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; code_disabled_user_call.phpt covers earlier engines'); ?>
--INI--
error_reporting=-1
--FILE--
<?php
/* a disabled function is gone: its call throws before its arguments */
$job = function ($name) {
    $log = [];
    try {
        $log[] = call_user_func($name, 'ab');
    } catch (Error $e) {
        $log[] = $e->getMessage();
    }
    try {
        $log[] = call_user_func_array($name, ['cd']);
    } catch (Error $e) {
        $log[] = $e->getMessage();
    }
    try {
        $log[] = call_user_func($name . '', 'ef' . mt_rand(1, 1));
    } catch (Error $e) {
        $log[] = $e->getMessage();
    }
    try {
        $log[] = call_user_func($undefined);
    } catch (Error $e) {
        $log[] = get_class($e);
    }
    try {
        $log[] = call_user_func($name, new_value());
    } catch (Error $e) {
        $log[] = get_class($e);
    }
    return $log;
};
$sandbox = new brenvix\Runtime(['disable_functions' => 'call_user_func,call_user_func_array', 'display_errors' => '1']);
var_dump($sandbox->enter($job, ['strrev']));
/* nothing else is changed: the owner and another runtime call them */
$plain = new brenvix\Runtime(['display_errors' => '0']);
echo json_encode($plain->enter($job, ['strrev'])), "\n";
echo json_encode(@$job('strrev')), "\n";
$sandbox->close();
$plain->close();
?>
--EXPECTF--
array(5) {
  [0]=>
  string(43) "Call to undefined function call_user_func()"
  [1]=>
  string(49) "Call to undefined function call_user_func_array()"
  [2]=>
  string(43) "Call to undefined function call_user_func()"
  [3]=>
  string(5) "Error"
  [4]=>
  string(5) "Error"
}
["ba","dc","1fe","TypeError","Error"]
["ba","dc","1fe","TypeError","Error"]
