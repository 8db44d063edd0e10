--TEST--
A worker's stack limit follows its own zend.max_allowed_stack_size, and never lets a job run off its thread's stack
--SKIPIF--
<?php
if (PHP_VERSION_ID < 80300) die('skip 8.3 and later check the stack');
if (ini_get('zend.max_allowed_stack_size') === false) die('skip an engine built without stack checks');
?>
--FILE--
<?php
$deep = function () {
    require_once __DIR__ . '/stack_deep.inc';
    try {
        brenvix_deep(0);
    } catch (Error $e) {
        preg_match('/^Maximum call stack size of (\d+) bytes .* reached\. Infinite recursion\?$/', $e->getMessage(), $m);
        return $m ? (int) $m[1] : $e->getMessage();
    }
    return 'no error';
};
$fail = function () { exit(1); };
$owner = $deep();

$r = new brenvix\Runtime();
$default = $r->enter($deep);
$r->close();
echo "default: ", is_int($default) && $default > 1 << 20 ? "limited" : var_export($default, true), "\n";

$cases = [
    /* less the engine's reserve, which its build sets (32K debug, 48K release) */
    '512K'                    => [['zend.max_allowed_stack_size' => '512K'], [(512 - 64) << 10, (512 - 32) << 10]],
    '1M, 64K reserved'        => [['zend.max_allowed_stack_size' => '1M', 'zend.reserved_stack_size' => '64K'], (1 << 20) - (64 << 10)],
    'past the thread stack'   => [['zend.max_allowed_stack_size' => '64G'], $default],
    'unchecked'               => [['zend.max_allowed_stack_size' => '-1'], $default],
];
foreach ($cases as $name => [$settings, $want]) {
    $r = new brenvix\Runtime($settings);
    $first = $r->enter($deep);
    try {
        $r->enter($fail);
    } catch (brenvix\Exception $e) {
    }
    $again = $r->enter($deep);
    /* by name at run time: the optimizer folds a literal ini_get() of a
     * system setting into the compiling thread's value */
    $setting = $r->enter(function ($name) { return ini_get($name); }, ['zend.max_allowed_stack_size']);
    $r->close();
    $as = function ($got) use ($want) {
        $ok = is_array($want) ? is_int($got) && $got >= $want[0] && $got <= $want[1] : $got === $want;
        return $ok ? 'as set' : var_export($got, true);
    };
    printf("%-22s %s, after a bailout %s, reads %s\n", $name, $as($first), $as($again), $setting);
}

$r = new brenvix\Runtime(['zend.max_allowed_stack_size' => '512K', 'display_errors' => '0']);
try {
    $r->enter(function () {
        require_once __DIR__ . '/stack_deep.inc';
        brenvix_deep(0);
    });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), ": ", get_class($e->getPrevious()), " ", substr($e->getPrevious()->getMessage(), 0, 26), "\n";
}
var_dump($r->enter(function () { return 1 + 1; }));
$r->close();
echo "owner: ", $deep() === $owner ? "its own limit, unchanged" : "changed", "\n";
?>
--EXPECT--
default: limited
512K                   as set, after a bailout as set, reads 512K
1M, 64K reserved       as set, after a bailout as set, reads 1M
past the thread stack  as set, after a bailout as set, reads 64G
unchecked              as set, after a bailout as set, reads -1
brenvix bailed out: Error Maximum call stack size of
int(2)
owner: its own limit, unchanged
