--TEST--
Frameless calls (8.4) of functions a worker disabled are calls by name there, which throw as in a request that disabled them
--SKIPIF--
<?php if (PHP_VERSION_ID < 80400) die('skip 8.4 compiles frameless calls'); ?>
--INI--
display_errors=1
error_reporting=-1
--FILE--
<?php
namespace Job;

$disabled = 'str_replace,implode,strpos,substr,trim,min,dirname,class_exists,in_array';
$r = new \brenvix\Runtime(['disable_functions' => $disabled]);

/* each job catches what its call throws; arguments come in as arguments
 * and temporaries, so that nothing is folded and the temporaries must be
 * freed where the call throws */
$jobs = [
    'global, 1 argument'   => function ($s) { try { return \trim($s . ' '); } catch (\Error $e) { return $e->getMessage(); } },
    'global, 2 arguments'  => function ($s) { try { return \strpos($s . 'x', 'b'); } catch (\Error $e) { return $e->getMessage(); } },
    'global, 3 arguments'  => function ($s) { try { return \str_replace('a', $s, $s . 'a'); } catch (\Error $e) { return $e->getMessage(); } },
    'global, defaults'     => function ($s) { try { return \substr($s, 1); } catch (\Error $e) { return $e->getMessage(); } },
    'namespaced, 1'        => function ($s) { try { return dirname($s . '/x'); } catch (\Error $e) { return $e->getMessage(); } },
    'namespaced, 2'        => function ($s) { try { return implode(',', [$s, $s]); } catch (\Error $e) { return $e->getMessage(); } },
    'namespaced, 3'        => function ($s) { try { return str_replace('a', 'b', $s); } catch (\Error $e) { return $e->getMessage(); } },
    'in_array'             => function ($s) { try { return \in_array($s, [$s . 'x']); } catch (\Error $e) { return $e->getMessage(); } },
    'min, class_exists'    => function ($s) { try { return [\min(1, \strlen($s)), \class_exists($s)]; } catch (\Error $e) { return $e->getMessage(); } },
    'not reached'          => function ($s) { try { return $s === 'abc' ? 'skipped' : \trim($s); } catch (\Error $e) { return $e->getMessage(); } },
    'enabled ones'         => function ($s) { try { return [\strlen($s), \max(1, 3), \str_contains($s, 'b'), ucfirst($s), \ltrim(" $s")]; } catch (\Error $e) { return $e->getMessage(); } },
];
/* the instructions around a call made anew keep their jumps */
$jobs['jumps around it'] = function ($s) {
    $out = [];
    for ($i = 0; $i < 3; $i++) {
        switch ($i) { case 0: $out[] = 'zero'; break; case 1: $out[] = 'one'; break; default: $out[] = 'other'; }
        $out[] = match ($i) { 0 => 'a', 1 => 'b', default => 'c' };
        if ($i == 2) {
            try {
                $out[] = \substr($s . $i, 0, 1);
            } catch (\Error $e) {
                $out[] = $e->getMessage();
            } finally {
                $out[] = 'finally';
            }
        }
        foreach ([1, 2] as $v) {
            $out[] = $v * ($s === 'abc' ? 1 : 2);
        }
    }
    return $out;
};
/* a function of the worker's of that name is the one called */
$jobs['defined by the worker'] = function ($s) {
    eval('function trim($x) { return "worker trim $x"; } function implode($a, $b) { return "worker implode"; }');
    return [\trim($s), trim($s), implode(',', [$s])];
};
foreach ($jobs as $name => $job) {
    printf("%-22s %s\n", $name, json_encode($r->enter($job, ['abc'])));
}
$r->close();
echo "owner: ", json_encode([\trim(' a '), str_replace('a', 'b', 'abc'), \in_array('a', ['a'])]), "\n";
?>
--EXPECT--
global, 1 argument     "Call to undefined function trim()"
global, 2 arguments    "Call to undefined function strpos()"
global, 3 arguments    "Call to undefined function str_replace()"
global, defaults       "Call to undefined function substr()"
namespaced, 1          "Call to undefined function Job\\dirname()"
namespaced, 2          "Call to undefined function Job\\implode()"
namespaced, 3          "Call to undefined function Job\\str_replace()"
in_array               "Call to undefined function in_array()"
min, class_exists      "Call to undefined function min()"
not reached            "skipped"
enabled ones           [3,3,true,"Abc","abc"]
jumps around it        ["zero","a",1,2,"one","b",1,2,"other","c","Call to undefined function substr()","finally",1,2]
defined by the worker  ["worker trim abc","worker trim abc","worker implode"]
owner: ["a","bbc",true]
