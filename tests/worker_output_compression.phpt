--TEST--
A worker never compresses its output, which joins the owner's: zlib.output_compression stays off in it
--SKIPIF--
<?php if (!extension_loaded('zlib')) die('skip zlib not loaded'); ?>
--ENV--
HTTP_ACCEPT_ENCODING=gzip
--INI--
display_errors=1
--FILE--
<?php
$job = function () {
    echo "written by the job\n";
    return [ini_get('zlib.output_compression'), ob_list_handlers(), ini_set('zlib.output_compression', '1')];
};
foreach ([[], ['zlib.output_compression' => '1'], ['zlib.output_compression' => '4096']] as $configuration) {
    $r = new brenvix\Runtime($configuration);
    echo json_encode($r->enter($job)), "\n";
    $r->enter(function () { echo "and after it\n"; });
    $r->close();
}
echo json_encode(ob_list_handlers()), "\n";
?>
--EXPECT--
written by the job
["0",[],false]
and after it
written by the job
["0",[],false]
and after it
written by the job
["0",[],false]
and after it
[]
