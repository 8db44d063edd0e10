--TEST--
array_slice(func_get_args(), n), which the compiler may make one instruction, behaves in a worker as in a plain request with the same functions disabled
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; code_disabled_slice_php8.phpt covers 8.0 and later'); ?>
--FILE--
<?php
$code = 'function sliced() { $x = array_slice(func_get_args(), 1); $e = error_get_last(); return [$x, $e ? $e["message"] : null]; }';
foreach (['func_get_args', 'array_slice', 'func_get_args,array_slice', 'strrev'] as $disabled) {
    /* a plain request with that setting */
    $plain = shell_exec(escapeshellarg(PHP_BINARY) . ' -n -d display_errors=0 -d disable_functions='
        . escapeshellarg($disabled) . ' -r ' . escapeshellarg($code . ' echo json_encode(sliced(1, 2, 3));'));
    $r = new brenvix\Runtime(['disable_functions' => $disabled, 'display_errors' => '0']);
    $worker = json_encode($r->enter(function () {
        $x = array_slice(func_get_args(), 1);
        $e = error_get_last();
        return [$x, $e ? $e['message'] : null];
    }, [1, 2, 3]));
    printf("%-26s %s\n", $disabled, $worker === $plain ? 'as a plain request' : "worker: $worker, plain: $plain");
    $r->close();
}
?>
--EXPECT--
func_get_args              as a plain request
array_slice                as a plain request
func_get_args,array_slice  as a plain request
strrev                     as a plain request
