<?php
// One long request handling many: the runtimes stay open across them,
// the superglobals are reset for each.
require __DIR__ . '/jobs.php';

$runtimes = embed_open();
$server = $_SERVER;
while (($request = embed_request()) !== null) {
    $_GET = ['id' => $request['id']];
    $_SERVER = $server;
    $_SERVER['REQUEST_ID'] = $request['id'];
    [$wrong, $expected, $logged] = embed_jobs($runtimes, $request);
    // left for the next request to not see
    $_SERVER['EMBED_LEFT'] = $request['id'];
    embed_result($wrong, $expected, $logged);
}
foreach ($runtimes as $runtime) {
    $runtime->close();
}
