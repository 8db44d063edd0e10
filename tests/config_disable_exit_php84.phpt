--TEST--
exit() and die(), functions since 8.4, cannot be disabled in a worker, as the engine refuses; the rest of the list is disabled
--SKIPIF--
<?php if (PHP_VERSION_ID < 80400) die('skip 8.4 and later: exit and die are no functions before'); ?>
--FILE--
<?php
$probe = function () {
    return implode(',', array_filter(['exit', 'die', 'strrev', 'Exit'], 'function_exists'));
};
$lists = [
    'string' => 'exit,strrev,die',
    'array'  => ['die', 'strrev', 'exit'],
    'case'   => 'EXIT,Die,strrev',
    'blank'  => 'strrev, exit',
];
foreach ($lists as $name => $list) {
    echo "$name:\n";
    $r = new brenvix\Runtime(['disable_functions' => $list]);
    echo $r->enter($probe), "\n";
    try {
        $r->enter(function () { exit(3); });
    } catch (brenvix\Exception $e) {
        echo $e->getMessage(), "\n";
    }
    $r->close();
}
echo "owner: ", $probe(), "\n";
?>
--EXPECT--
string:

Warning: Cannot disable function exit() in Unknown on line 0

Warning: Cannot disable function die() in Unknown on line 0
exit,die,Exit

Warning: Cannot disable function exit() in Unknown on line 0

Warning: Cannot disable function die() in Unknown on line 0
brenvix bailed out
array:

Warning: Cannot disable function die() in Unknown on line 0

Warning: Cannot disable function exit() in Unknown on line 0
exit,die,Exit

Warning: Cannot disable function die() in Unknown on line 0

Warning: Cannot disable function exit() in Unknown on line 0
brenvix bailed out
case:
exit,die,Exit
brenvix bailed out
blank:
exit,die,Exit
brenvix bailed out
owner: exit,die,strrev,Exit
