--TEST--
The owner's dl(), setlocale(), umask(), getenv(), putenv() and the functions a runtime disables stay the engine's while runtimes live and after they close
--FILE--
<?php
/* what the owner's own functions do, each a mark the worker's stand-ins would change */
function owner_marks() {
    $old = umask(027);
    $now = umask($old);
    putenv('BRENVIX_OWNER=' . $old);
    return json_encode([
        @dl('/nonexistent/brenvix.so'),
        setlocale(LC_ALL, 'C'),
        sprintf('%03o', $now),
        getenv('BRENVIX_OWNER') === (string) $old,
        trim(shell_exec('echo "$BRENVIX_OWNER"')) === (string) $old,
        putenv('BRENVIX_OWNER'),
        getenv('BRENVIX_OWNER'),
        function_exists('strrev') ? strrev('abc') : 'gone',
        function_exists('getenv'),
        function_exists('umask'),
    ]);
}
$job = function () {
    $has = array_map('function_exists', ['strrev', 'getenv', 'umask', 'dl']);
    return json_encode([$has[0], $has[1], $has[2] ? @call_user_func('umask', 0) : 'gone',
        $has[3] ? @call_user_func('dl', 'x.so') : 'gone']);
};
$before = owner_marks();
echo "before: $before\n";

$plain = new brenvix\Runtime();
$disabling = new brenvix\Runtime(['disable_functions' => 'strrev,getenv,umask,dl']);
$again = new brenvix\Runtime(['disable_functions' => ['getenv', 'strrev']]);
echo "jobs: ", $plain->enter($job), ' ', $disabling->enter($job), ' ', $again->enter($job), "\n";
echo "live: ", owner_marks() === $before ? 'same' : owner_marks(), "\n";

/* a bailout opens the worker's request again, disabling anew */
try {
    $disabling->enter(function () { exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo "restarted: ", $disabling->enter($job), "\n";
$disabling->close();
echo "one closed: ", owner_marks() === $before ? 'same' : owner_marks(), ' ', $again->enter($job), "\n";
$plain->close();
$again->close();
echo "closed: ", owner_marks() === $before ? 'same' : owner_marks(), "\n";
?>
--EXPECT--
before: [false,"C","027",true,true,true,false,"cba",true,true]
jobs: [true,true,null,null] [false,false,"gone","gone"] [false,false,null,null]
live: same
brenvix bailed out
restarted: [false,false,"gone","gone"]
one closed: same [false,false,null,null]
closed: same
