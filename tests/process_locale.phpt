--TEST--
setlocale() in a job changes the worker thread's locale alone; a bailout does not reset the process's
--SKIPIF--
<?php if (!setlocale(LC_ALL, 'C.UTF-8')) die('skip no C.UTF-8 locale'); ?>
--FILE--
<?php
setlocale(LC_ALL, 'C');
$r = new brenvix\Runtime();
setlocale(LC_ALL, 'C.UTF-8');
$other = new brenvix\Runtime();
setlocale(LC_ALL, 'C');
/* basename() reads what the engine knows of the thread's locale */
$view = function () { return [setlocale(LC_ALL, 0), setlocale(LC_CTYPE, '0'), nl_langinfo(CODESET), basename("/tmp/d\xc3\xa9j\xc3\xa0")]; };

/* job => what it returns */
$jobs = [
    'one category'   => function () { return setlocale(LC_CTYPE, 'C.UTF-8'); },
    'first known'    => function () { return setlocale(LC_NUMERIC, ['brenvix_XX', 'C.UTF-8', 'C']); },
    'arguments'      => function () { return setlocale(LC_TIME, 'brenvix_XX', 'C.UTF-8'); },
    'none known'     => function () { return setlocale(LC_ALL, 'brenvix_XX', 'brenvix_YY'); },
    'bad category'   => function () { return [setlocale(999, 'C'), setlocale(999, '0')]; },
    'too long'       => function () { return setlocale(LC_ALL, str_repeat('x', 300), 'C'); },
];
foreach ($jobs as $name => $job) {
    printf("%-15s %s\n", $name, json_encode($r->enter($job)));
}
$job = $r->enter($view);
echo "job:   ", json_encode($job), "\n";
echo "other: ", json_encode($other->enter($view)), "\n";
echo "owner: ", json_encode($view()), "\n";

/* the C library's own name for the same settings */
setlocale(LC_CTYPE, 'C.UTF-8');
setlocale(LC_NUMERIC, 'C.UTF-8');
setlocale(LC_TIME, 'C.UTF-8');
echo "same name as the library's: ", var_export($job[0] === setlocale(LC_ALL, 0), true), "\n";

/* a bailout puts the worker's back as it started, and leaves the process's */
setlocale(LC_ALL, 'C.UTF-8');
try {
    $r->enter(function () { setlocale(LC_ALL, 'C.UTF-8'); exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
echo "after bailout: ", json_encode($r->enter($view)), "\n";
echo "owner:         ", json_encode($view()), "\n";
$r->enter(function () { setlocale(LC_ALL, 'C'); });
$r->close();
$other->close();
echo "closed:        ", json_encode($view()), "\n";
?>
--EXPECTF--
one category    "C.UTF-8"
first known     "C.UTF-8"
arguments       "C.UTF-8"
none known      false
bad category    [false,false]

Warning: setlocale(): Specified locale name is too long in %s on line %d
too long        false
job:   ["LC_CTYPE=C.UTF-8;LC_NUMERIC=C.UTF-8;LC_TIME=C.UTF-8;LC_COLLATE=C;LC_MONETARY=C;LC_MESSAGES=C;LC_PAPER=C;LC_NAME=C;LC_ADDRESS=C;LC_TELEPHONE=C;LC_MEASUREMENT=C;LC_IDENTIFICATION=C","C.UTF-8","UTF-8","d\u00e9j\u00e0"]
other: ["C.UTF-8","C.UTF-8","UTF-8","d\u00e9j\u00e0"]
owner: ["C","C","ANSI_X3.4-1968","d\u00e9j\u00e0"]
same name as the library's: true
brenvix bailed out
after bailout: ["C","C","ANSI_X3.4-1968","d\u00e9j\u00e0"]
owner:         ["C.UTF-8","C.UTF-8","UTF-8","d\u00e9j\u00e0"]
closed:        ["C.UTF-8","C.UTF-8","UTF-8","d\u00e9j\u00e0"]
