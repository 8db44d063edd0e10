<?php
// A short request: runtimes opened and closed inside.
require __DIR__ . '/jobs.php';

$request = embed_request();
$_GET = ['id' => $request['id']];
$runtimes = embed_open();
[$wrong, $expected, $logged] = embed_jobs($runtimes, $request);
$runtimes['plain']->close();
// the others are closed as the request ends
embed_result($wrong, $expected, $logged);
