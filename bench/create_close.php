<?php
// Creates and closes runtimes one after another; prints the time each took
// on average and the process's resident memory before and after.
//
//   php -d extension=brenvix.so bench/create_close.php [COUNT]

function resident_kib(): int
{
    $status = file_get_contents('/proc/self/status');
    if ($status === false || !preg_match('/^VmRSS:\s+(\d+)\s+kB$/m', $status, $m)) {
        fwrite(STDERR, "cannot read VmRSS from /proc/self/status\n");
        exit(1);
    }
    return (int) $m[1];
}

$count = (int) ($argv[1] ?? 1000);
if ($count < 1) {
    fwrite(STDERR, "usage: create_close.php [COUNT >= 1]\n");
    exit(2);
}

$before = resident_kib();
$start = hrtime(true);
for ($i = 0; $i < $count; $i++) {
    $runtime = new brenvix\Runtime;
    $runtime->close();
}
$elapsed = hrtime(true) - $start;
unset($runtime);
$after = resident_kib();

printf("runtimes created and closed: %d\n", $count);
printf("time per runtime: %.1f us (%.3f s in all)\n", $elapsed / $count / 1e3, $elapsed / 1e9);
printf("VmRSS before: %d kB\n", $before);
printf("VmRSS after: %d kB (%+d kB)\n", $after, $after - $before);
