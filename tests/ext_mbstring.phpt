--TEST--
mbstring in jobs: settings given per runtime and set by a job stay in that worker
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; ext_mbstring_php8.phpt covers 8.0 and later'); ?>
<?php if (!extension_loaded('mbstring')) die('skip mbstring not loaded'); ?>
--INI--
default_charset=UTF-8
display_errors=1
--FILE--
<?php
$probe = function ($s) {
    return [mb_internal_encoding(), mb_substitute_character(), mb_language(), implode(',', mb_detect_order()),
        mb_strlen($s), mb_convert_encoding("a\xffb", 'UTF-8', 'UTF-8'), bin2hex(mb_strtoupper($s))];
};
$word = "h\xc3\xa9";
$configurations = [
    'default'           => [],
    /* deprecated in 7.4: set per runtime as per directory, it says so */
    'internal encoding' => ['mbstring.internal_encoding' => 'ISO-8859-1'],
    'default charset'   => ['default_charset' => 'ISO-8859-1'],
    'substitute none'   => ['mbstring.substitute_character' => 'none'],
    'substitute code'   => ['mbstring.substitute_character' => '0x2A'],
    'language'          => ['mbstring.language' => 'Japanese'],
    'unknown encoding'  => ['mbstring.internal_encoding' => 'no-such-encoding'],
];
foreach ($configurations as $name => $configuration) {
    $r = new brenvix\Runtime($configuration);
    printf("%-17s %s\n", $name, json_encode($r->enter($probe, [$word])));
    $r->close();
}
echo "owner             ", json_encode($probe($word)), "\n";

echo "-- set by a job\n";
$set = function () {
    return [mb_internal_encoding('ISO-8859-1'), mb_substitute_character('long'), mb_language('German')];
};
$a = new brenvix\Runtime(['mbstring.substitute_character' => 'none']);
$b = new brenvix\Runtime();
var_dump($a->enter($set));
echo "same runtime      ", json_encode($a->enter($probe, [$word])), "\n";
echo "other runtime     ", json_encode($b->enter($probe, [$word])), "\n";
echo "owner             ", json_encode($probe($word)), "\n";
try {
    $a->enter(function () { exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo "after a bailout   ", json_encode($a->enter($probe, [$word])), "\n";
$a->close();
$b->close();
?>
--EXPECTF--
default           ["UTF-8",63,"neutral","ASCII,UTF-8",2,"a?b","48c389"]

Deprecated: Unknown: Use of mbstring.internal_encoding is deprecated in Unknown on line 0
internal encoding ["ISO-8859-1",63,"neutral","ASCII,UTF-8",3,"a?b","48c3a9"]
default charset   ["ISO-8859-1",63,"neutral","ASCII,UTF-8",3,"a?b","48c3a9"]
substitute none   ["UTF-8","none","neutral","ASCII,UTF-8",2,"ab","48c389"]
substitute code   ["UTF-8",42,"neutral","ASCII,UTF-8",2,"a*b","48c389"]
language          ["UTF-8",63,"Japanese","ASCII,JIS,UTF-8,EUC-JP,SJIS",2,"a?b","48c389"]

Deprecated: Unknown: Use of mbstring.internal_encoding is deprecated in Unknown on line 0
unknown encoding  ["UTF-8",63,"neutral","ASCII,UTF-8",2,"a?b","48c389"]
owner             ["UTF-8",63,"neutral","ASCII,UTF-8",2,"a?b","48c389"]
-- set by a job
array(3) {
  [0]=>
  bool(true)
  [1]=>
  bool(true)
  [2]=>
  bool(true)
}
same runtime      ["ISO-8859-1","long","German","ASCII,UTF-8",3,"aBAD+FFb","48c3a9"]
other runtime     ["UTF-8",63,"neutral","ASCII,UTF-8",2,"a?b","48c389"]
owner             ["UTF-8",63,"neutral","ASCII,UTF-8",2,"a?b","48c389"]
brenvix bailed out
after a bailout   ["UTF-8","none","neutral","ASCII,UTF-8",2,"ab","48c389"]
