--TEST--
The body of the caller's request is the caller's: a job reads none of it, and a worker that stops leaves it unread
--SKIPIF--
<?php
if (!function_exists('proc_open') || !is_readable('/proc/self/cmdline')) die('skip needs proc_open and /proc');
if (strpos(shell_exec(escapeshellarg(PHP_BINARY) . ' -n -h'), '-S <addr>:<port>') === false) die('skip no built-in web server');
?>
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-request-body-' . getmypid();
@mkdir($dir);
// The page's engine reads the body only when asked.
file_put_contents("$dir/page.php", <<<'PAGE'
<?php
$r = new brenvix\Runtime;
$job = $r->enter(function () { return [file_get_contents('php://input'), $_POST]; });
$bailed = new brenvix\Runtime;
try {
    $bailed->enter(function () { exit(1); });
} catch (brenvix\Exception $e) {
}
$r->close();
$bailed->close();
echo json_encode(['job' => $job, 'page' => file_get_contents('php://input')]), "\n";
PAGE
);
require __DIR__ . '/server.inc';
$server = server_start($dir, ' -d enable_post_data_reading=0');
if ($server) {
    [$process, $port, $connection] = $server;
    $body = '{"the":"body"}';
    fwrite($connection, "POST /page.php HTTP/1.0\r\nHost: 127.0.0.1:$port\r\nConnection: close\r\n"
        . "Content-Type: application/json\r\nContent-Length: " . strlen($body) . "\r\n\r\n$body");
    $response = stream_get_contents($connection);
    fclose($connection);
    server_stop($process);
    echo explode("\r\n\r\n", $response, 2)[1] ?? $response;
}
foreach (['page.php', 'stdout', 'stderr'] as $file) {
    @unlink("$dir/$file");
}
rmdir($dir);
?>
--EXPECT--
{"job":["",[]],"page":"{\"the\":\"body\"}"}
