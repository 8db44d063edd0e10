<?php
// Resident memory that idle runtimes add: VmRSS before and after opening
// $argv[1] runtimes at once, and after one empty job on each. Prints KiB
// as JSON.
function rss_kib(): int
{
    $status = file_get_contents('/proc/self/status');
    return preg_match('/^VmRSS:\s+(\d+) kB/m', $status, $match) ? (int) $match[1] : -1;
}

$count = (int) ($argv[1] ?? 100);
// The first runtime of a process sets up what every later one shares.
$first = new brenvix\Runtime();
$first->enter(function () {
});
$first->close();
unset($first);

$base = rss_kib();
$runtimes = [];
for ($i = 0; $i < $count; $i++) {
    $runtimes[] = new brenvix\Runtime();
}
$open = rss_kib();
$job = function () {
};
foreach ($runtimes as $runtime) {
    $runtime->enter($job);
}
$entered = rss_kib();
foreach ($runtimes as $runtime) {
    $runtime->close();
}
echo json_encode(['base' => $base, 'open' => $open, 'entered' => $entered, 'closed' => rss_kib()]), "\n";
