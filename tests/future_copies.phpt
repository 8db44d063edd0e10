--TEST--
run() takes what its job reads before it returns: the caller may change or free the closure, its bound and static variables and the arguments at once
--FILE--
<?php
class Cleared { public $v = 'object'; }
function made($bound, $object) {
    return function ($list, $text) use ($bound, $object) {
        static $calls = 0, $limit = PHP_INT_SIZE * 2;
        $calls++;
        return compact('list', 'text', 'bound', 'object', 'calls', 'limit');
    };
}
$r = new brenvix\Runtime();
// the worker is busy while the caller changes everything
$busy = $r->run(function () { usleep(100000); return 'busy'; });

$bound = ['shared' => str_repeat('b', 3), 'nested' => [1, [2]]];
$closure = made($bound, new Cleared);
$closure([], '');                       // its static $calls is 1 now
$list = [str_repeat('l', 4), ['deep' => [1.5, true, null]]];
$text = str_repeat('t', 2);
$future = $r->run($closure, [$list, $text]);

$closure([], '');                       // $calls is 2 in the caller
$list[1]['deep'][] = 'added';
$list[0] = 'changed';
$text .= 'changed';
unset($closure, $bound, $list, $text);
gc_collect_cycles();
str_repeat('overwrite', 1000);

var_dump($busy->value(), $future->value());
$r->close();
?>
--EXPECT--
string(4) "busy"
array(6) {
  ["list"]=>
  array(2) {
    [0]=>
    string(4) "llll"
    [1]=>
    array(1) {
      ["deep"]=>
      array(3) {
        [0]=>
        float(1.5)
        [1]=>
        bool(true)
        [2]=>
        NULL
      }
    }
  }
  ["text"]=>
  string(2) "tt"
  ["bound"]=>
  array(2) {
    ["shared"]=>
    string(3) "bbb"
    ["nested"]=>
    array(2) {
      [0]=>
      int(1)
      [1]=>
      array(1) {
        [0]=>
        int(2)
      }
    }
  }
  ["object"]=>
  bool(true)
  ["calls"]=>
  int(2)
  ["limit"]=>
  int(16)
}
