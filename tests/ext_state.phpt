--TEST--
Extensions' per-request state set by a job or per runtime stays in that worker's request
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80000) die('skip before 8.0; ext_state_php8.phpt covers 8.0 and later'); ?>
<?php if (!extension_loaded('session')) die('skip session not loaded'); ?>
--INI--
session.name=PHPSESSID
pcre.backtrack_limit=1000000
pcre.jit=0
--FILE--
<?php
$session = function () { return [session_name(), session_cache_expire()]; };
$pcre = function ($subject) {
    return [ini_get('pcre.backtrack_limit'), preg_match('/(\w+)+\d/', $subject), preg_last_error()];
};
$json = function () { return [json_last_error(), json_last_error_msg()]; };
$subject = str_repeat('a', 12);

/* name => [the runtime's configuration, a job that changes the state, the probe, its arguments] */
$rows = [
    'session, by job'    => [[], function () { session_name('JOBS'); session_cache_expire(5); }, $session, []],
    'session, by ini'    => [['session.name' => 'RUNTIME', 'session.cache_expire' => '7'], null, $session, []],
    'pcre, by job'       => [[], function () { ini_set('pcre.backtrack_limit', '10'); }, $pcre, [$subject]],
    'pcre, by ini'       => [['pcre.backtrack_limit' => '10'], function () { return ini_set('pcre.backtrack_limit', '99'); }, $pcre, [$subject]],
    /* json keeps its last error in module globals, which outlive a request
     * (as between two requests of one thread in any server) */
    'json, last error'   => [[], function () { json_decode('{'); }, $json, []],
];
foreach ($rows as $name => $row) {
    list($configuration, $change, $probe, $args) = $row;
    $a = new brenvix\Runtime($configuration);
    $b = new brenvix\Runtime();
    echo "$name\n";
    if ($change) {
        echo "  change:        ", json_encode($a->enter($change)), "\n";
    }
    echo "  same runtime:  ", json_encode($a->enter($probe, $args)), "\n";
    echo "  other runtime: ", json_encode($b->enter($probe, $args)), "\n";
    echo "  owner:         ", json_encode($probe(...$args)), "\n";
    try {
        $a->enter(function () { exit; });
    } catch (brenvix\Exception $e) {
    }
    echo "  after bailout: ", json_encode($a->enter($probe, $args)), "\n";
    $a->close();
    $b->close();
}
?>
--EXPECT--
session, by job
  change:        null
  same runtime:  ["JOBS",5]
  other runtime: ["PHPSESSID",180]
  owner:         ["PHPSESSID",180]
  after bailout: ["PHPSESSID",180]
session, by ini
  same runtime:  ["RUNTIME",7]
  other runtime: ["PHPSESSID",180]
  owner:         ["PHPSESSID",180]
  after bailout: ["RUNTIME",7]
pcre, by job
  change:        null
  same runtime:  ["10",false,2]
  other runtime: ["1000000",0,0]
  owner:         ["1000000",0,0]
  after bailout: ["1000000",0,0]
pcre, by ini
  change:        false
  same runtime:  ["10",false,2]
  other runtime: ["1000000",0,0]
  owner:         ["1000000",0,0]
  after bailout: ["10",false,2]
json, last error
  change:        null
  same runtime:  [4,"Syntax error"]
  other runtime: [0,"No error"]
  owner:         [0,"No error"]
  after bailout: [4,"Syntax error"]
