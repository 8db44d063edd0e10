--TEST--
Worker settings are in force when its request starts, as in a plain request given them, and again after a bailout
--SKIPIF--
<?php if (!extension_loaded('session')) die('skip session not loaded'); ?>
--INI--
display_errors=1
--FILE--
<?php
$dir = tempnam(sys_get_temp_dir(), 'brenvix-startup-');
unlink($dir);
mkdir($dir, 0700);

/* name => [settings, what a module made of them as the request started, the extension it needs] */
$rows = [
    'output buffering'   => [['output_buffering' => '4096'], 'ob_get_level()', 'standard'],
    'session auto start' => [['session.auto_start' => '1', 'session.save_path' => $dir, 'session.use_cookies' => '0'],
        'session_status() === PHP_SESSION_ACTIVE', 'session'],
    'mbstring language'  => [['mbstring.language' => 'Japanese'], 'implode(",", mb_detect_order())', 'mbstring'],
    'mbstring korean'    => [['mbstring.language' => 'Korean'], 'implode(",", mb_detect_order())', 'mbstring'],
];
$probe = function ($code) { return eval("return $code;"); };

/* the same settings given to a plain request of this engine */
function plain(array $settings, $code) {
    $command = escapeshellarg(PHP_BINARY) . ' -n';
    foreach ($settings as $name => $value) {
        $command .= ' -d ' . escapeshellarg("$name=$value");
    }
    return shell_exec($command . ' -r ' . escapeshellarg("var_export($code);"));
}

foreach ($rows as $name => $row) {
    list($settings, $code, $extension) = $row;
    if (!extension_loaded($extension)) {
        echo "$name: same\n";
        continue;
    }
    $r = new brenvix\Runtime($settings);
    $first = var_export($r->enter($probe, [$code]), true);
    $key = key($settings);
    $kept = $r->enter(function ($key) { return ini_set($key, ''); }, [$key]);
    try {
        $r->enter(function () { exit; });
    } catch (brenvix\Exception $e) {
    }
    $again = var_export($r->enter($probe, [$code]), true);
    $r->close();
    $owner = var_export($probe($code), true);
    $expected = plain($settings, $code);
    if ($first === $expected && $again === $expected && $kept === false && $owner !== $expected) {
        echo "$name: same\n";
    } else {
        echo "$name: worker $first, after a bailout $again, ini_set ", var_export($kept, true),
            "; plain request $expected, owner $owner\n";
    }
}
array_map('unlink', glob("$dir/sess_*"));
rmdir($dir);
?>
--EXPECT--
output buffering: same
session auto start: same
mbstring language: same
mbstring korean: same
