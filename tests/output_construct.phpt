--TEST--
What a worker writes as its request starts (the messages of its configuration) is written by its owner when the constructor returns; the messages as it stops, at close()
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; output_construct_php8.phpt covers 8.0 and later');
if (!extension_loaded('session')) die('skip session not loaded'); ?>
--INI--
display_errors=1
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-output-construct-' . getmypid() . '/missing';
$configuration = [
    'display_errors' => '1',
    'display_startup_errors' => '1',
    'html_errors' => '0',
    'session.auto_start' => '1',
    'session.use_cookies' => '0',
    'session.save_path' => $dir,
];
ob_start();
echo "before|";
$r = new brenvix\Runtime($configuration);
echo "constructed|";
$constructed = ob_get_clean();
echo str_replace($dir, 'DIR', $constructed), "\n";

ob_start();
$r->enter(function () {
    register_shutdown_function('trigger_error', 'the worker stops', E_USER_WARNING);
    echo "job|";
});
$r->close();
echo "closed|";
$closed = ob_get_clean();
echo str_replace($dir, 'DIR', $closed), "\n";
?>
--EXPECTF--
before|
Warning: Unknown: open(DIR/sess_%s, O_RDWR) failed: No such file or directory (2) in Unknown on line 0

Warning: Unknown: Failed to read session data: files (path: DIR) in Unknown on line 0
constructed|
job|
Warning: the worker stops in Unknown on line 0
closed|
