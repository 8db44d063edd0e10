--TEST--
Under the CLI's built-in web server, a job's output is part of the response body, after the status line and headers
--SKIPIF--
<?php
if (!function_exists('proc_open') || !is_readable('/proc/self/cmdline')) die('skip needs proc_open and /proc');
if (strpos(shell_exec(escapeshellarg(PHP_BINARY) . ' -n -h'), '-S <addr>:<port>') === false) die('skip no built-in web server');
?>
--FILE--
<?php
$dir = sys_get_temp_dir() . '/brenvix-output-server-' . getmypid();
@mkdir($dir);
file_put_contents("$dir/page.php", <<<'PAGE'
<?php
header('X-Page: before the job');
$r = new brenvix\Runtime;
// A worker that flushes after every write (as the CLI's do) does not flush
// the page; a job's flush() does, as the page's own would: the headers go.
$flushing = new brenvix\Runtime(['implicit_flush' => '0']);
ob_start();
$r->enter(function () { echo "quiet|"; });
$quiet = headers_sent();
$flushing->enter(function () { echo "flushed|"; flush(); });
$flushed = headers_sent();
$buffered = ob_get_clean();
$r->enter(function () { echo "job line\n"; });
ob_start();
echo "a|";
$r->enter(function () { echo "b|"; });
echo "c|";
$captured = ob_get_clean();
echo "captured $captured\n";
echo "buffered $buffered, headers sent: ", json_encode([$quiet, $flushed]), "\n";
// still open as the page ends: closed before the page's output layer is, its output the response's last
function keep()
{
    static $kept;
    $kept = new brenvix\Runtime;
    $kept->enter(function () { register_shutdown_function('printf', "late line\n"); });
}
keep();
echo "page end\n";
PAGE
);

require __DIR__ . '/server.inc';
$server = server_start($dir);
if ($server) {
    [$process, $port, $connection] = $server;
    fwrite($connection, "GET /page.php HTTP/1.0\r\nHost: 127.0.0.1:$port\r\nConnection: close\r\n\r\n");
    $response = stream_get_contents($connection);
    fclose($connection);
    $running = server_stop($process);

    list($head, $body) = explode("\r\n\r\n", $response, 2) + [1 => null];
    $lines = explode("\r\n", $head);
    echo preg_replace('~^HTTP/1\.[01] ~', 'HTTP/1.x ', $lines[0]), "\n";
    var_dump($running, in_array('X-Page: before the job', $lines));
    echo $body;
}
foreach (['page.php', 'stdout', 'stderr'] as $file) {
    @unlink("$dir/$file");
}
rmdir($dir);
?>
--EXPECT--
HTTP/1.x 200 OK
bool(true)
bool(true)
job line
captured a|b|c|
buffered quiet|flushed|, headers sent: [false,true]
page end
late line
