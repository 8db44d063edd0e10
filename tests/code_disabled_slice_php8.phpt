--TEST--
array_slice(func_get_args(), n), which the compiler may make one instruction, throws in a worker as in a plain request with the same functions disabled
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; code_disabled_slice.phpt covers earlier engines'); ?>
--FILE--
<?php
/* a disabled function is gone: its call throws */
$code = 'function sliced() { try { $x = array_slice(func_get_args(), 1); } catch (Error $e) { $x = $e->getMessage(); } return $x; }';
foreach (['func_get_args', 'array_slice', 'func_get_args,array_slice', 'strrev'] as $disabled) {
    /* a plain request with that setting */
    $plain = shell_exec(escapeshellarg(PHP_BINARY) . ' -n -d display_errors=0 -d disable_functions='
        . escapeshellarg($disabled) . ' -r ' . escapeshellarg($code . ' echo json_encode(sliced(1, 2, 3));'));
    $r = new brenvix\Runtime(['disable_functions' => $disabled, 'display_errors' => '0']);
    $worker = json_encode($r->enter(function () {
        try {
            $x = array_slice(func_get_args(), 1);
        } catch (Error $e) {
            $x = $e->getMessage();
        }
        return $x;
    }, [1, 2, 3]));
    printf("%-26s %s\n", $disabled, $worker === $plain ? 'as a plain request' : "worker: $worker, plain: $plain");
    $r->close();
}
?>
--EXPECTF--
func_get_args              as a plain request
array_slice                as a plain request
func_get_args,array_slice  as a plain request
strrev                     as a plain request
