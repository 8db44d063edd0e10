--TEST--
A result that shares its arrays with what the worker keeps leaves those intact
--FILE--
<?php
$r = new brenvix\Runtime();
$r->enter(function () {
    $GLOBALS['g'] = ['list' => ['a'], 'n' => 1];
    $GLOBALS['h'] = [[1, 2], [3]];
});
$cases = [
    'global'         => function () { return $GLOBALS['g']; },
    'held by a local' => function () { $data = $GLOBALS['g']; return $data; },
    'nested element' => function () { return $GLOBALS['g']['list']; },
    'twice'          => function () { return [$GLOBALS['h'], $GLOBALS['h'][0]]; },
    'global keyword' => function () { global $g; return $g; },
];
foreach ($cases as $name => $job) {
    $result = $r->enter($job);
    /* the next job changes what the result was taken from */
    $after = $r->enter(function () {
        $GLOBALS['g']['list'][] = 'b';
        $GLOBALS['g']['n']++;
        $GLOBALS['h'][0][] = 9;
        $seen = [$GLOBALS['g'], $GLOBALS['h']];
        array_pop($GLOBALS['g']['list']);
        $GLOBALS['g']['n']--;
        array_pop($GLOBALS['h'][0]);
        return $seen;
    });
    printf("%-15s %s %s\n", $name, json_encode($result), json_encode($after));
}
var_dump($r->enter(function () { return [$GLOBALS['g'], $GLOBALS['h']]; }) === [['list' => ['a'], 'n' => 1], [[1, 2], [3]]]);
$r->close();
?>
--EXPECT--
global          {"list":["a"],"n":1} [{"list":["a","b"],"n":2},[[1,2,9],[3]]]
held by a local {"list":["a"],"n":1} [{"list":["a","b"],"n":2},[[1,2,9],[3]]]
nested element  ["a"] [{"list":["a","b"],"n":2},[[1,2,9],[3]]]
twice           [[[1,2],[3]],[1,2]] [{"list":["a","b"],"n":2},[[1,2,9],[3]]]
global keyword  {"list":["a"],"n":1} [{"list":["a","b"],"n":2},[[1,2,9],[3]]]
bool(true)
