--TEST--
Bound calls of internal functions find the worker's function of that name, in a table that disabled functions before them
--INI--
display_errors=1
--FILE--
<?php
/* The first functions of the table gone, every later one is in another
 * slot than in the owner's table. Names come in as arguments: opcache
 * answers function_exists() of a literal name at compile time. */
$r = new brenvix\Runtime(['disable_functions' => 'zend_version,func_num_args,func_get_arg,gc_enable']);
$job = function ($s, $n, $gone, $kept) {
    return [
        error_reporting(),
        ini_get('precision'),
        str_repeat($s, $n),
        ucfirst($s),
        array_sum([$n, $n]),
        intdiv($n * 7, 2),
        function_exists($gone),
        function_exists($kept),
        serialize([$s]),
    ];
};
error_reporting(E_ALL & ~E_NOTICE);
$owner = $job('ab', 2, 'zend_version', 'gc_disable');
$r->enter(function () { error_reporting(E_ALL & ~E_NOTICE); });
for ($i = 0; $i < 3; $i++) {
    echo json_encode($r->enter($job, ['ab', 2, 'zend_version', 'gc_disable'])), "\n";
}
echo json_encode($owner), "\n";
$r->close();
?>
--EXPECTF--
[%d,"14","abab","Ab",4,7,false,true,"a:1:{i:0;s:2:\"ab\";}"]
[%d,"14","abab","Ab",4,7,false,true,"a:1:{i:0;s:2:\"ab\";}"]
[%d,"14","abab","Ab",4,7,false,true,"a:1:{i:0;s:2:\"ab\";}"]
[%d,"14","abab","Ab",4,7,true,true,"a:1:{i:0;s:2:\"ab\";}"]
