--TEST--
Calls the owner's compiler bound to the owner's functions call the worker's functions of that name, sized and passed as those take them
--INI--
display_errors=1
--FILE--
<?php
/* the owner's functions, bound at compile time in the jobs below; none
 * returns a constant, so opcache cannot inline it either */
function helper() { return 'owner ' . mt_rand(1, 1); }
function wide($x) { return "owner $x"; }
function bump(&$v) { $v = 'owner'; }
function later() { return 'owner ' . mt_rand(1, 1); }
function twice($a, $b) { return "owner $a $b"; }

/* the worker's, with frames much larger than the owner's */
$locals = '';
for ($i = 0; $i < 17000; $i++) {
    $locals .= "\$v$i = $i; ";
}
$r = new brenvix\Runtime();
$r->enter(function ($locals) {
    eval('function inner($x) { $p = "P$x"; $q = "Q$x"; $s = "S$x"; $t = "T$x"; return $p . $q . $s . $t; }
          function helper() { $a = "A" . mt_rand(1, 1); $b = "B" . mt_rand(1, 1); $c = "C" . mt_rand(1, 1);
                              $d = inner(1); return [$a, $b, $c, $d]; }
          function wide($x) { ' . $locals . ' return "worker $x " . $v16999; }
          function bump(&$v, $by = 1) { $v .= "+$by"; }
          function twice($a, $b, ...$more) { $c = count($more); return "worker $a $b $c"; }');
}, [$locals]);

$jobs = [
    'frame of the worker'   => function () { return helper(); },
    'many locals'           => function () { return wide(7); },
    'nested'                => function () { return twice(wide(1), twice('x', wide(2))); },
    'in a loop'             => function () { $s = []; for ($i = 0; $i < 3; $i++) { $s[] = wide($i); } return $s; },
    'by reference'          => function () { $a = 'a'; $b = ['k' => 'b']; bump($a); bump($b['k']); bump($b['new']); return [$a, $b]; },
    'undefined here'        => function () { try { return later(); } catch (Error $e) { return $e->getMessage(); } },
    'defined by the job'    => function () { eval('function later() { return "worker later"; }'); return later(); },
    'defined by a job'      => function () { return later(); },
    'internal'              => function () { return str_repeat('ab', 2) . strtoupper('c'); },
];
foreach ($jobs as $name => $job) {
    printf("%-20s %s\n", $name, json_encode($r->enter($job)));
}
/* the owner's own calls are unchanged */
$a = 'x';
bump($a);
echo json_encode([helper(), wide(1), $a, later(), twice(1, 2)]), "\n";
?>
--EXPECT--
frame of the worker  ["A1","B1","C1","P1Q1S1T1"]
many locals          "worker 7 16999"
nested               "worker worker 1 16999 worker x worker 2 16999 0 0"
in a loop            ["worker 0 16999","worker 1 16999","worker 2 16999"]
by reference         ["a+1",{"k":"b+1","new":"+1"}]
undefined here       "Call to undefined function later()"
defined by the job   "worker later"
defined by a job     "worker later"
internal             "ababC"
["owner 1","owner 1","owner","owner 1","owner 1 2"]
