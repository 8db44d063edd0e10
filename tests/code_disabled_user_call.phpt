--TEST--
call_user_func() and call_user_func_array() of a callable named at run time warn and give null where the worker disabled them
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; code_disabled_user_call_php8.phpt covers 8.0 and later'); ?>
--INI--
error_reporting=-1
--FILE--
<?php
$job = function ($name) {
    $log = [];
    $log[] = call_user_func($name, 'ab');
    $log[] = call_user_func_array($name, ['cd']);
    $log[] = call_user_func($name . '', 'ef' . mt_rand(1, 1));
    $log[] = call_user_func($undefined);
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
Warning: call_user_func() has been disabled for security reasons in %s on line %d

Warning: call_user_func_array() has been disabled for security reasons in %s on line %d

Warning: call_user_func() has been disabled for security reasons in %s on line %d

Notice: Undefined variable: undefined in %s on line %d

Warning: call_user_func() has been disabled for security reasons in %s on line %d
array(5) {
  [0]=>
  NULL
  [1]=>
  NULL
  [2]=>
  NULL
  [3]=>
  NULL
  [4]=>
  string(5) "Error"
}
["ba","dc","1fe",null,"Error"]
["ba","dc","1fe",null,"Error"]
