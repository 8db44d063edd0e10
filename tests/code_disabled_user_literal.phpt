--TEST--
call_user_func() and call_user_func_array() of a literal name the compiler bound warn as in a plain request where the worker disabled the caller or lacks the callee
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; code_disabled_user_literal_php8.phpt covers 8.0 and later'); ?>
--FILE--
<?php
require __DIR__ . '/code_disabled_user_literal.inc';
?>
--EXPECT--
-- callers disabled
internal         null (call_user_func() has been disabled for security reasons)
array            null (call_user_func_array() has been disabled for security reasons)
no arguments     false (call_user_func() has been disabled for security reasons)
slice            null (call_user_func_array() has been disabled for security reasons)
nested           null (call_user_func() has been disabled for security reasons)
owner function   null (call_user_func() has been disabled for security reasons)
worker function  null (call_user_func_array() has been disabled for security reasons)
by reference     [null,"z"] (call_user_func() has been disabled for security reasons)
-- callees disabled
internal         null (strrev() has been disabled for security reasons)
array            null (strrev() has been disabled for security reasons)
no arguments     false (phpversion() has been disabled for security reasons)
slice            null (strrev() has been disabled for security reasons)
nested           null (strrev() has been disabled for security reasons)
owner function   null (call_user_func() expects parameter 1 to be a valid callback, function 'owner_only' not found or invalid function name)
worker function  "worker:y"
by reference     ["ref:z!","z"] (Parameter 1 to worker_by_ref() expected to be a reference, value given)
-- none disabled
internal         "ba"
array            "dc"
no arguments     true
slice            "fe"
nested           "HG"
owner function   null (call_user_func() expects parameter 1 to be a valid callback, function 'owner_only' not found or invalid function name)
worker function  "worker:y"
by reference     ["ref:z!","z"] (Parameter 1 to worker_by_ref() expected to be a reference, value given)
