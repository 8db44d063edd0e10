--TEST--
A child's own runtimes are inherited by its child as the parent's were, and stay usable in the child that made them
--SKIPIF--
<?php if (!function_exists('pcntl_fork') || !function_exists('posix_kill')) die('skip pcntl and posix needed'); ?>
--FILE--
<?php
/* a child that hangs fails the test instead of hanging it */
function reap($pid) {
    for ($i = 0; $i < 6000; $i++) {
        if (pcntl_waitpid($pid, $status, WNOHANG) === $pid) {
            return pcntl_wifexited($status) ? 'exit ' . pcntl_wexitstatus($status) : 'signal ' . pcntl_wtermsig($status);
        }
        usleep(10000);
    }
    posix_kill($pid, SIGKILL);
    pcntl_waitpid($pid, $status);
    return 'hung';
}
$job = function ($who) { return "$who works"; };
$parent = new brenvix\Runtime();
echo $parent->enter($job, ['parent']), "\n";
$pid = pcntl_fork();
if ($pid === 0) {
    $child = new brenvix\Runtime();
    echo $child->enter($job, ['child']), "\n";
    $pid = pcntl_fork();
    if ($pid === 0) {
        foreach (['parent' => $parent, 'child' => $child] as $name => $runtime) {
            try {
                $runtime->enter($job, [$name]);
            } catch (brenvix\Exception $e) {
                echo "grandchild, $name's runtime: ", $e->getMessage(), "\n";
            }
        }
        $own = new brenvix\Runtime();
        echo $own->enter($job, ['grandchild']), "\n";
        exit(0);
    }
    $status = reap($pid);
    echo "grandchild: $status\n";
    echo $child->enter($job, ['child still']), "\n";
    exit(0);
}
$status = reap($pid);
echo "child: $status\n";
echo $parent->enter($job, ['parent still']), "\n";
?>
--EXPECT--
parent works
child works
grandchild, parent's runtime: brenvix unusable
grandchild, child's runtime: brenvix unusable
grandchild works
grandchild: exit 0
child still works
child: exit 0
parent still works
