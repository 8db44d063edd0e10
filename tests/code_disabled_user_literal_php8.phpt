--TEST--
call_user_func() and call_user_func_array() of a literal name the compiler bound throw as in a plain request where the worker disabled the caller or lacks the callee
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; code_disabled_user_literal.phpt covers earlier engines'); ?>
--FILE--
<?php
require __DIR__ . '/code_disabled_user_literal.inc';
?>
--EXPECT--
-- callers disabled
internal         Error: Call to undefined function call_user_func()
array            Error: Call to undefined function call_user_func_array()
no arguments     Error: Call to undefined function call_user_func()
slice            Error: Call to undefined function call_user_func_array()
nested           Error: Call to undefined function call_user_func()
owner function   Error: Call to undefined function call_user_func()
worker function  Error: Call to undefined function call_user_func_array()
by reference     Error: Call to undefined function call_user_func()
-- callees disabled
internal         TypeError: call_user_func(): Argument #1 ($callback) must be a valid callback, function "strrev" not found or invalid function name
array            TypeError: call_user_func_array(): Argument #1 ($callback) must be a valid callback, function "strrev" not found or invalid function name
no arguments     TypeError: call_user_func(): Argument #1 ($callback) must be a valid callback, function "phpversion" not found or invalid function name
slice            TypeError: call_user_func_array(): Argument #1 ($callback) must be a valid callback, function "strrev" not found or invalid function name
nested           TypeError: call_user_func(): Argument #1 ($callback) must be a valid callback, function "strrev" not found or invalid function name
owner function   TypeError: call_user_func(): Argument #1 ($callback) must be a valid callback, function "owner_only" not found or invalid function name
worker function  "worker:y"
by reference     ["ref:z!","z"] (worker_by_ref(): Argument #1 ($x) must be passed by reference, value given)
-- none disabled
internal         "ba"
array            "dc"
no arguments     true
slice            "fe"
nested           "HG"
owner function   TypeError: call_user_func(): Argument #1 ($callback) must be a valid callback, function "owner_only" not found or invalid function name
worker function  "worker:y"
by reference     ["ref:z!","z"] (worker_by_ref(): Argument #1 ($x) must be passed by reference, value given)