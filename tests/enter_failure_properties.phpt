--TEST--
A failed job's exception keeps its own properties that can cross, as its class in the caller declares them; a class the caller lacks is named, never loaded
--FILE--
<?php
require __DIR__ . '/failure_classes.inc';
spl_autoload_register(function ($class) { echo "autoloader asked for $class\n"; });

$r = new brenvix\Runtime(['display_errors' => '0']);
$jobs = [
    'scalars and arrays' => function () {
        require_once __DIR__ . '/failure_classes.inc';
        throw new ParseException('unexpected "}"', 42, ['file' => 'a.yaml', 'path' => ['root', 3]], 'a quote is missing');
    },
    "a parent's private" => function () {
        require_once __DIR__ . '/failure_classes.inc';
        throw new ParseExceptionWithSnippet('bad indent', 9, "  key: value");
    },
    'a class the caller lacks' => function () {
        require_once __DIR__ . '/failure_worker_only.inc';
        throw new WorkerOnlyException('only here', 3);
    },
];
$show = function (Throwable $p) {
    $out = [get_class($p), $p->getMessage(), $p->getCode()];
    if ($p instanceof ParseException) {
        $out[] = $p->getParsedLine();
        $out[] = $p->getHint();
        $out[] = $p->context;
        $out[] = $p->handle;
    }
    if ($p instanceof ParseExceptionWithSnippet) {
        $out[] = $p->getSnippet();
    }
    return json_encode($out);
};
foreach ($jobs as $name => $job) {
    $entered = $ran = null;
    try {
        $r->enter($job);
    } catch (brenvix\Exception $e) {
        $entered = $show($e->getPrevious());
    }
    try {
        $r->run($job)->value();
    } catch (brenvix\Exception $e) {
        $ran = $show($e->getPrevious());
    }
    echo "$name: $entered\n  by run(): ", $ran === $entered ? 'the same' : $ran, "\n";
}
var_dump(class_exists('WorkerOnlyException', false));
echo $r->enter(function () { return 'usable'; }), "\n";
$r->close();
?>
--EXPECT--
scalars and arrays: ["ParseException","unexpected \"}\"",7,42,"a quote is missing",{"file":"a.yaml","path":["root",3]},null]
  by run(): the same
a parent's private: ["ParseExceptionWithSnippet","bad indent",7,9,"see the snippet",[],null,"  key: value"]
  by run(): the same
a class the caller lacks: ["brenvix\\Exception","WorkerOnlyException: only here",3]
  by run(): the same
bool(false)
usable
