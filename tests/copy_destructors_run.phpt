--TEST--
exit() in the destructor of a job's result, of run() and of enter(), with arguments, in every place a result holds an object: the job fails with exit's status, the worker opens its request anew, and nothing of the job stays behind
--FILE--
<?php
$classes = tempnam(sys_get_temp_dir(), 'brenvix-classes-');
file_put_contents($classes, '<?php class ExitsOnDestruction {
    public $held;
    function __construct($held = null) { $this->held = $held; }
    function __destruct() { exit(3); }
}
class ExitsWithText { function __destruct() { exit("gone\n"); } }');
$r = new brenvix\Runtime();
$define = function ($file) { require $file; };
$args = [range(1, 40), ['k' => str_repeat('v', 300)], 'text'];
$cases = [
    'the result'           => function (...$args) { return new ExitsOnDestruction($args); },
    'inside the result'    => function (...$args) { return [$args, [new ExitsOnDestruction($args[0])]]; },
    'a reference'          => function (...$args) { $o = new ExitsOnDestruction; $a = [&$o, $args]; return $a; },
    'two of them'          => function (...$args) { return [new ExitsOnDestruction, $args, new ExitsOnDestruction]; },
    'exit with a text'     => function (...$args) { return [$args, new ExitsWithText]; },
    'in an argument held'  => function (...$args) { $args[] = new ExitsOnDestruction($args); return $args; },
];
foreach ($cases as $name => $job) {
    $said = [];
    foreach (['enter', 'run'] as $how) {
        $r->enter($define, [$classes]);
        try {
            $result = $how === 'enter' ? $r->enter($job, $args) : $r->run($job, $args)->value();
            $said[] = json_encode($result);
        } catch (brenvix\Exception $e) {
            $said[] = $e->getMessage() . ' (' . ($e->getPrevious() ? $e->getPrevious()->getMessage() : '-') . ')';
        }
        /* the worker's request was opened anew */
        $said[] = $r->enter(function () { return class_exists('ExitsOnDestruction', false) ? 'kept' : 'anew'; });
    }
    echo "$name: ", implode(', ', $said), "\n";
}
$r->close();
unlink($classes);
?>
--EXPECT--
the result: brenvix bailed out (exit(3)), anew, brenvix bailed out (exit(3)), anew
inside the result: brenvix bailed out (exit(3)), anew, brenvix bailed out (exit(3)), anew
a reference: brenvix bailed out (exit(3)), anew, brenvix bailed out (exit(3)), anew
two of them: brenvix bailed out (exit(3)), anew, brenvix bailed out (exit(3)), anew
gone
gone
exit with a text: brenvix bailed out (exit(0)), anew, brenvix bailed out (exit(0)), anew
in an argument held: brenvix bailed out (exit(3)), anew, brenvix bailed out (exit(3)), anew
