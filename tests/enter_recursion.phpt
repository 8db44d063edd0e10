--TEST--
Arrays that hold themselves: refused as arguments, cut with null in results
--FILE--
<?php
$r = new brenvix\Runtime();
/* the engine builds such an array when a nested write goes through a reference */
$a = ['k' => 1]; $ref = &$a; $ref['x'][18] = $a; unset($ref);
try {
    $r->enter(function ($v) { return 1; }, [0, $a]);
} catch (Error $e) {
    echo get_class($e), ': ', $e->getMessage(), "\n";
}
var_dump($r->enter(function () { $a = ['k' => 1]; $ref = &$a; $ref['x'][18] = $a; unset($ref); return [$a, $a]; }));
var_dump($r->enter(function ($v) { return $v; }, [[1, [2]]]));
$r->close();
?>
--EXPECT--
Error: illegal variable (recursion) passed to brenvix at argument 3
array(2) {
  [0]=>
  array(2) {
    ["k"]=>
    int(1)
    ["x"]=>
    array(1) {
      [18]=>
      NULL
    }
  }
  [1]=>
  array(2) {
    ["k"]=>
    int(1)
    ["x"]=>
    array(1) {
      [18]=>
      NULL
    }
  }
}
array(2) {
  [0]=>
  int(1)
  [1]=>
  array(1) {
    [0]=>
    int(2)
  }
}
