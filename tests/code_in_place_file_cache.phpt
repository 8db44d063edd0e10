--TEST--
Code that opcache's file cache alone holds, in the caller's request memory, is copied, never run in place
--SKIPIF--
<?php
if (!function_exists('brenvix\debug\in_place_runs')) die('skip debug builds count the jobs run in place');
?>
--INI--
opcache.file_cache=/tmp
opcache.file_cache_only=1
--FILE--
<?php
$r = new brenvix\Runtime();
$job = function ($n) { $s = 0; for ($i = 0; $i < $n; $i++) { $s += $i; } return $s; };
$before = brenvix\debug\in_place_runs();
var_dump($r->enter($job, [10]), $r->run($job, [10])->value(), $r->enter($job, [10]));
var_dump(brenvix\debug\in_place_runs() - $before);
$r->close();
?>
--EXPECT--
int(45)
int(45)
int(45)
int(0)
