--TEST--
Instructions added for disabled functions keep every jump, jump table, loop and try/finally around them in place
--INI--
display_errors=0
error_reporting=-1
--FILE--
<?php
/* the owner's, bound at compile time and called by name in the worker,
 * its argument fetched as the callee takes it */
function bump(&$v) { $v .= '+'; }

$r = new brenvix\Runtime(['disable_functions' => 'strlen,is_array,count,in_array,call_user_func', 'display_errors' => '0']);
$r->enter(function () { eval('function bump(&$v) { $v .= "+"; }'); });
/* A disabled function warns and gives null before 8.0, and throws since:
 * each job says "gone" for either. */
$job = function ($s, $a, $f) {
    $log = [];
    for ($i = 0; $i < 4; $i++) {
        switch ($s . $i) {
            case 'ab0': $log[] = 'zero'; break;
            case 'ab1': $log[] = 'one'; continue 2;
            default: $log[] = 'other';
        }
        try {
            $log[] = ($i % 2 ? count($a) : strlen($s . $i)) ?? 'gone';
        } catch (Error $e) {
            $log[] = 'gone';
        } finally {
            $log[] = "finally $i";
        }
        foreach ($a as $k => $x) {
            if ($k > 0) {
                break;
            }
            try {
                $in = is_array($x) ? 'array' : in_array($x, ['p', 'q']);
                $log[] = $in === null ? 'gone' : ($in ? 'in' : 'out');
            } catch (Error $e) {
                $log[] = 'gone';
            }
        }
        $b = ['k' => $s];
        bump($b['k']);
        $log[] = $b['k'];
        try {
            $log[] = call_user_func($f, $s) ?? 'gone';
        } catch (Error $e) {
            $log[] = 'gone';
        }
    }
    return implode(' ', $log);
};
echo $r->enter($job, ['ab', ['p', 'q'], 'strrev']), "\n";
echo @$job('ab', ['p', 'q'], 'strrev'), "\n";
$r->close();
?>
--EXPECT--
zero gone finally 0 gone ab+ gone one other gone finally 2 gone ab+ gone other gone finally 3 gone ab+ gone
zero 3 finally 0 in ab+ ba one other 3 finally 2 in ab+ ba other 2 finally 3 in ab+ ba
