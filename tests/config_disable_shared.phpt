--TEST--
Runtimes that disable the same functions, the worker's stand-ins among them, open and close in any order; each disables in its own worker alone
--FILE--
<?php
$list = 'strrev,getenv,putenv,setlocale,umask,dl,ucfirst,no_such_function';
$probe = function () {
    $left = array_filter(['strrev', 'getenv', 'putenv', 'setlocale', 'umask', 'dl', 'ucfirst', 'lcfirst'], 'function_exists');
    /* functions the owner's compiler found in buckets after the disabled ones */
    return implode(',', $left) . ' ' . lcfirst('AB') . var_export(true, true) . str_repeat('x', 2);
};
/* each step opens (+) or closes (-) runtime a or b */
$orders = [
    'nested'      => ['+a', '+b', '-b', '-a'],
    'crossed'     => ['+a', '+b', '-a', '-b'],
    'one by one'  => ['+a', '-a', '+b', '-b'],
    'reopened'    => ['+a', '+b', '-a', '+a', '-b', '-a'],
];
foreach ($orders as $name => $steps) {
    $open = [];
    $seen = [];
    foreach ($steps as $step) {
        $which = $step[1];
        if ($step[0] === '+') {
            $open[$which] = new brenvix\Runtime(['disable_functions' => $which === 'a' ? $list : explode(',', $list)]);
            $seen[] = $open[$which]->enter($probe);
        } else {
            $open[$which]->close();
            unset($open[$which]);
        }
        $seen[] = strrev('ab') . ucfirst('c');
    }
    printf("%-10s %s\n", $name, implode(' | ', array_unique($seen)));
}
/* a worker's own stand-ins, disabled after a bailout restarts its request */
$r = new brenvix\Runtime(['disable_functions' => $list]);
try {
    $r->enter(function () { exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo $r->enter($probe), "\n";
echo "owner: ", $probe(), "\n";
?>
--EXPECT--
nested     lcfirst aBtruexx | baC
crossed    lcfirst aBtruexx | baC
one by one lcfirst aBtruexx | baC
reopened   lcfirst aBtruexx | baC
brenvix bailed out
lcfirst aBtruexx
owner: strrev,getenv,putenv,setlocale,umask,dl,ucfirst,lcfirst aBtruexx
