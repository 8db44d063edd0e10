--TEST--
putenv() in a job sets the worker's own view, read by getenv(); the process's environment, the owner's and other runtimes' stay as they are
--SKIPIF--
<?php if (PHP_VERSION_ID < 80000) die('skip 8.0 and later; process_env.phpt covers earlier engines'); ?>
--FILE--
<?php
putenv('BRENVIX_KEPT=owner');
putenv('BRENVIX_GONE=owner');
$r = new brenvix\Runtime();
$other = new brenvix\Runtime();
$view = function () {
    $all = getenv();
    return [getenv('BRENVIX_KEPT'), getenv('BRENVIX_GONE'), getenv('BRENVIX_NEW', true),
        $all['BRENVIX_NEW'] ?? 'absent', array_key_exists('BRENVIX_GONE', $all)];
};

echo "job:    ", json_encode($r->enter(function () {
    return [putenv('BRENVIX_NEW=job'), putenv('BRENVIX_GONE'), putenv('BRENVIX_KEPT=job=x')];
})), "\n";
echo "view:   ", json_encode($r->enter($view)), "\n";
echo "other:  ", json_encode($other->enter($view)), "\n";
echo "owner:  ", json_encode($view()), "\n";
echo "child:  ", trim(shell_exec('echo "$BRENVIX_NEW|$BRENVIX_KEPT"')), "\n";
echo "job's child: ", $r->enter(function () { return trim(shell_exec('echo "$BRENVIX_NEW|$BRENVIX_KEPT"')); }), "\n";

/* a setting without a name throws, in a job as in the owner */
$invalid = function () {
    $seen = [];
    foreach (['', '=x', '=', "\0=x"] as $setting) {
        try {
            $seen[] = putenv($setting);
        } catch (ValueError $e) {
            $seen[] = $e->getMessage();
        }
    }
    $seen[] = getenv('BRENVIX_NEW');
    return $seen;
};
echo "refused: ", json_encode($r->enter($invalid)), "\n";
echo "owner's: ", json_encode(array_slice($invalid(), 0, 3)), "\n";

/* what the owner sets later shows where the job set nothing */
putenv('BRENVIX_LATER=owner');
echo "later:  ", json_encode($r->enter(function () { return [getenv('BRENVIX_LATER'), getenv('BRENVIX_NEW')]; })), "\n";

try {
    $r->enter(function () { putenv('BRENVIX_LATER=job'); exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo "after bailout: ", json_encode($r->enter($view)), "\n";

/* the owner's own putenv() after a job's, then the worker's request ends */
$r->enter(function () { putenv('BRENVIX_BOTH=worker'); });
putenv('BRENVIX_BOTH=owner');
$r->close();
$other->close();
echo "closed: ", json_encode([getenv('BRENVIX_BOTH'), getenv('BRENVIX_KEPT'), getenv('BRENVIX_GONE'), getenv('BRENVIX_NEW')]), "\n";
?>
--EXPECTF--
job:    [true,true,true]
view:   ["job=x",false,"job","job",false]
other:  ["owner","owner",false,"absent",true]
owner:  ["owner","owner",false,"absent",true]
child:  |owner
job's child: |owner
refused: ["putenv(): Argument #1 ($assignment) must have a valid syntax","putenv(): Argument #1 ($assignment) must have a valid syntax","putenv(): Argument #1 ($assignment) must have a valid syntax",true,"job"]
owner's: ["putenv(): Argument #1 ($assignment) must have a valid syntax","putenv(): Argument #1 ($assignment) must have a valid syntax","putenv(): Argument #1 ($assignment) must have a valid syntax"]
later:  ["owner","job"]
brenvix bailed out
after bailout: ["owner","owner",false,"absent",true]
closed: ["owner","owner","owner",false]
