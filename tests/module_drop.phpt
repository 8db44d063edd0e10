--TEST--
brenvix: runtimes dropped unclosed, and left open at the end of the script
--FILE--
<?php
function job()
{
    return function ($n) { return $n * 2; };
}

// Threads of this process besides the main one.
function workers()
{
    /* a thread just joined may still be listed for a moment */
    $count = count(scandir('/proc/self/task')) - 3;
    for ($i = 0; $i < 1000; $i++) {
        usleep(2000);
        $again = count(scandir('/proc/self/task')) - 3;
        if ($again === $count) {
            break;
        }
        $count = $again;
    }
    return $count;
}

// Dropped without close(), in the ways a variable goes away.
$runtime = new brenvix\Runtime;
var_dump($runtime->enter(job(), [1]));
unset($runtime);

$runtime = new brenvix\Runtime;
$runtime->enter(job(), [2]);
$runtime = new brenvix\Runtime;        // the first one goes here
var_dump($runtime->enter(job(), [3]));
$runtime = null;

function scoped()
{
    $local = new brenvix\Runtime;
    return $local->enter(job(), [4]);
}
var_dump(scoped());

new brenvix\Runtime;                   // never held
$never = new brenvix\Runtime;          // never given a job
unset($never);
var_dump(workers());

// Freed by the cycle collector.
$cycle = new stdClass;
$cycle->self = $cycle;
$cycle->runtime = new brenvix\Runtime;
$cycle->runtime->enter(job(), [5]);
unset($cycle);
var_dump(workers());
var_dump(gc_collect_cycles() > 0);
var_dump(workers());

// Left open for the end of the request: idle, after a job, closed, in
// an array, in a static and in a cycle.
$idle = new brenvix\Runtime;
$used = new brenvix\Runtime;
var_dump($used->enter(job(), [6]));
$closed = new brenvix\Runtime;
$closed->close();
$many = [new brenvix\Runtime, new brenvix\Runtime([]), new brenvix\Runtime];
foreach ($many as $i => $runtime) {
    $runtime->enter(job(), [$i]);
}
function keep()
{
    static $kept;
    $kept = new brenvix\Runtime;
}
keep();
$left = new stdClass;
$left->self = $left;
$left->runtime = new brenvix\Runtime;
var_dump(workers());
echo "end\n";
?>
--EXPECT--
int(2)
int(6)
int(8)
int(0)
int(1)
bool(true)
int(0)
int(12)
int(7)
end
