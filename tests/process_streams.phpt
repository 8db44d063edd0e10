--TEST--
Under the CLI a job has STDIN, STDOUT and STDERR as the script has; closing them in a job leaves the process's
--SKIPIF--
<?php if (PHP_SAPI !== 'cli') die('skip the CLI alone defines STDIN, STDOUT and STDERR'); ?>
--FILE--
<?php
$r = new brenvix\Runtime();
echo "owner 1\n";
var_dump($r->enter(function () {
    $streams = [];
    foreach (['STDIN' => STDIN, 'STDOUT' => STDOUT, 'STDERR' => STDERR] as $name => $stream) {
        $meta = stream_get_meta_data($stream);
        $streams[] = $name . ' ' . get_resource_type($stream) . ' ' . $meta['mode'];
    }
    fwrite(STDOUT, "job to stdout\n");
    fwrite(STDERR, "job to stderr\n");
    return $streams;
}));
echo "owner 2\n";
$r->enter(function () { fclose(STDOUT); fclose(STDERR); fclose(STDIN); });
fwrite(STDOUT, "owner to stdout\n");
fwrite(STDERR, "owner to stderr\n");
try {
    $r->enter(function () { exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
$r->enter(function () { fwrite(STDOUT, "after bailout\n"); });
$r->close();
fwrite(STDOUT, "closed\n");
echo "owner 3\n";
?>
--EXPECT--
owner 1
job to stdout
job to stderr
array(3) {
  [0]=>
  string(15) "STDIN stream rb"
  [1]=>
  string(16) "STDOUT stream wb"
  [2]=>
  string(16) "STDERR stream wb"
}
owner 2
owner to stdout
owner to stderr
brenvix bailed out
after bailout
closed
owner 3
