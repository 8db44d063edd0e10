--TEST--
Values of 2 MiB and more, whose copies go into freshly mapped blocks, cross intact both ways: strings at the engine's boundary of a huge block, a table whose bucket block is one, keys and values of every byte
--FILE--
<?php
/* the largest block the engine carves from a chunk (a string of it has a
 * header and a closing NUL): one byte more is a huge block, mapped */
$large = 2 * 1024 * 1024 - 4096;
$header = PHP_INT_SIZE === 8 ? 24 : 12;
/* every byte value, in no order a page repeats */
function pattern($n) {
    return random_bytes($n);
}
function table($count) {
    $t = [];
    for ($i = 0; $i < $count; $i++) {
        $t["k$i"] = $i;
    }
    return $t;
}
$cases = [
    'string one below a huge block' => pattern($large - $header - 1),
    'string of a huge block' => pattern($large - $header),
    'string of 10 MiB' => pattern(10 << 20),
    'table of 100,000 keys' => table(100000),
    'huge key and value' => [pattern(3 << 20) => pattern(5 << 20), 'next' => pattern(4 << 20)],
];
$r = new brenvix\Runtime(['memory_limit' => '256M']);
$echo = function ($value) { return [$value, md5(serialize($value))]; };
foreach ($cases as $name => $value) {
    $sum = md5(serialize($value));
    [$back, $seen] = $r->enter($echo, [$value]);
    $ran = $r->run($echo, [$value])->value();
    printf("%-30s worker %s, back %s, run() %s\n", $name,
        $seen === $sum ? 'same' : 'DIFFERENT',
        md5(serialize($back)) === $sum ? 'same' : 'DIFFERENT',
        md5(serialize($ran[0])) === $sum ? 'same' : 'DIFFERENT');
}
/* made in the worker, returned to a caller that has never held it */
$made = $r->enter(function () { return str_repeat("\xff\x00", 5 << 20); });
var_dump($made === str_repeat("\xff\x00", 5 << 20));
$r->close();
?>
--EXPECT--
string one below a huge block  worker same, back same, run() same
string of a huge block         worker same, back same, run() same
string of 10 MiB               worker same, back same, run() same
table of 100,000 keys          worker same, back same, run() same
huge key and value             worker same, back same, run() same
bool(true)
