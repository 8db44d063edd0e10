--TEST--
curl in jobs on several runtimes at once, against the CLI's built-in web server on loopback: GET, POST, headers, curl_multi, errors, as in the caller
--SKIPIF--
<?php
require __DIR__ . '/ext_calls.inc';
if ($skip = ext_missing(['curl'])) die($skip);
if (!function_exists('proc_open') || !is_readable('/proc/self/cmdline')) die('skip needs proc_open and /proc');
if (strpos(shell_exec(escapeshellarg(PHP_BINARY) . ' -n -h'), '-S <addr>:<port>') === false) die('skip no built-in web server');
?>
--FILE--
<?php
require __DIR__ . '/ext_calls.inc';
require __DIR__ . '/server.inc';
$dir = sys_get_temp_dir() . '/brenvix-ext-curl-' . getmypid();
@mkdir($dir);
file_put_contents("$dir/echo.php", <<<'PAGE'
<?php
header('X-Method: ' . $_SERVER['REQUEST_METHOD']);
if (isset($_GET['status'])) {
    http_response_code((int) $_GET['status']);
}
echo json_encode(['get' => $_GET, 'post' => $_POST, 'body' => file_get_contents('php://input'),
    'agent' => $_SERVER['HTTP_USER_AGENT'] ?? null]);
PAGE
);
$server = server_start($dir);
if ($server) {
    list($process, $port, $connection) = $server;
    fclose($connection);
    $base = "http://127.0.0.1:$port";
    $closed = server_free_port();
    ext_compare([
        'get' => [function ($url) {
            $c = curl_init("$url/echo.php?a=1&b=%C3%A9");
            curl_setopt_array($c, [CURLOPT_RETURNTRANSFER => true, CURLOPT_HEADER => true, CURLOPT_USERAGENT => 'brenvix']);
            $response = curl_exec($c);
            $size = curl_getinfo($c, CURLINFO_HEADER_SIZE);
            $head = substr($response, 0, $size);
            return [curl_getinfo($c, CURLINFO_RESPONSE_CODE), preg_match('/^X-Method: GET\r$/m', $head),
                json_decode(substr($response, $size), true)];
        }, [$base]],
        'post' => [function ($url) {
            $c = curl_init("$url/echo.php?status=201");
            curl_setopt_array($c, [CURLOPT_RETURNTRANSFER => true, CURLOPT_POST => true,
                CURLOPT_POSTFIELDS => http_build_query(['name' => 'brenvix', 'list' => [1, 2]])]);
            $form = json_decode(curl_exec($c), true);
            $code = curl_getinfo($c, CURLINFO_RESPONSE_CODE);
            curl_setopt_array($c, [CURLOPT_URL => "$url/echo.php", CURLOPT_POSTFIELDS => '{"raw":true}',
                CURLOPT_HTTPHEADER => ['Content-Type: application/json']]);
            $raw = json_decode(curl_exec($c), true);
            return [$code, $form['post'], $raw['body'], curl_getinfo($c, CURLINFO_RESPONSE_CODE)];
        }, [$base]],
        'multi' => [function ($url) {
            $multi = curl_multi_init();
            $handles = [];
            for ($i = 0; $i < 3; $i++) {
                $handles[$i] = curl_init("$url/echo.php?n=$i");
                curl_setopt($handles[$i], CURLOPT_RETURNTRANSFER, true);
                curl_multi_add_handle($multi, $handles[$i]);
            }
            do {
                $status = curl_multi_exec($multi, $running);
                if ($running) {
                    curl_multi_select($multi, 1.0);
                }
            } while ($running && $status === CURLM_OK);
            $out = [];
            foreach ($handles as $i => $h) {
                $out[$i] = json_decode(curl_multi_getcontent($h), true)['get'];
                curl_multi_remove_handle($multi, $h);
            }
            curl_multi_close($multi);
            return $out;
        }, [$base]],
        'errors' => [function ($url, $closed) {
            $out = [];
            foreach (["http://127.0.0.1:$closed/", "$url/missing.php", 'nosuchscheme://x'] as $target) {
                $c = curl_init($target);
                curl_setopt_array($c, [CURLOPT_RETURNTRANSFER => true, CURLOPT_CONNECTTIMEOUT => 5, CURLOPT_FAILONERROR => true]);
                $out[] = [curl_exec($c), curl_errno($c), curl_getinfo($c, CURLINFO_RESPONSE_CODE)];
            }
            return $out;
        }, [$base, $closed]],
    ]);
    var_dump(server_stop($process));
}
foreach (['echo.php', 'stdout', 'stderr'] as $file) {
    @unlink("$dir/$file");
}
rmdir($dir);
?>
--EXPECT--
get: [200,1,{"get":{"a":"1","b":"é"},"post":[],"body":"","agent":"brenvix"}]
post: [201,{"name":"brenvix","list":["1","2"]},"{\"raw\":true}",200]
multi: [{"n":"0"},{"n":"1"},{"n":"2"}]
errors: [[false,7,0],[false,22,404],[false,1,0]]
bool(true)
