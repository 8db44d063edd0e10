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

// The server loads the module, and opcache when this process has it, as this process does.
$settings = '';
$words = explode("\0", rtrim(file_get_contents('/proc/self/cmdline'), "\0"));
foreach ($words as $i => $word) {
    if ($word === '-d' && isset($words[$i + 1])) {
        $settings .= ' -d ' . escapeshellarg($words[$i + 1]);
    } elseif (strncmp($word, '-d', 2) === 0 && strlen($word) > 2) {
        $settings .= ' -d ' . escapeshellarg(substr($word, 2));
    }
}

function free_port()
{
    $socket = stream_socket_server('tcp://127.0.0.1:0', $errno, $errstr);
    $name = stream_socket_get_name($socket, false);
    fclose($socket);
    return (int) substr($name, strrpos($name, ':') + 1);
}

// Starts the server; its port may have been taken meanwhile, so a few tries.
$server = null;
for ($try = 0; $try < 5 && !$server; $try++) {
    $port = free_port();
    $command = 'exec ' . escapeshellarg(PHP_BINARY) . ' -n' . $settings
        . ' -S ' . escapeshellarg("127.0.0.1:$port") . ' -t ' . escapeshellarg($dir);
    $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['file', "$dir/stdout", 'w'],
        2 => ['file', "$dir/stderr", 'w']], $pipes);
    $deadline = microtime(true) + 30;
    while (microtime(true) < $deadline) {
        $connection = @fsockopen('127.0.0.1', $port, $errno, $errstr, 1);
        if ($connection) {
            $server = $process;
            break;
        }
        if (!proc_get_status($process)['running']) {
            break;
        }
        usleep(20000);
    }
    if (!$server) {
        proc_terminate($process);
        proc_close($process);
    }
}
if (!$server) {
    echo "no server: ", @file_get_contents("$dir/stderr"), "\n";
} else {
    stream_set_timeout($connection, 30);
    fwrite($connection, "GET /page.php HTTP/1.0\r\nHost: 127.0.0.1:$port\r\nConnection: close\r\n\r\n");
    $response = stream_get_contents($connection);
    fclose($connection);
    $status = proc_get_status($server);
    // SIGINT: the server stops as it should, its engine shut down
    proc_terminate($server, 2);
    for ($wait = 0; $wait < 3000 && proc_get_status($server)['running']; $wait++) {
        usleep(10000);
    }
    if (proc_get_status($server)['running']) {
        proc_terminate($server, 9);
    }
    proc_close($server);

    list($head, $body) = explode("\r\n\r\n", $response, 2) + [1 => null];
    $lines = explode("\r\n", $head);
    echo preg_replace('~^HTTP/1\.[01] ~', 'HTTP/1.x ', $lines[0]), "\n";
    var_dump($status['running'], in_array('X-Page: before the job', $lines));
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
