--TEST--
brenvix: a second constructor call on a live runtime
--FILE--
<?php
$runtime = new brenvix\Runtime(['precision' => 5]);
foreach ([[], [[]], [['precision' => 3]], [null], [[], []]] as $args) {
    try {
        $runtime->__construct(...$args);
        echo "constructed again\n";
    } catch (brenvix\Exception $e) {
        echo $e->getMessage(), "\n";
    }
}
// The worker it has is the first one, with its configuration.
// (The division is of an argument: opcache would fold a constant one where
// the closure is compiled, with the owner's precision.)
var_dump($runtime->enter(function ($one) { return [ini_get('precision'), (string) ($one / 3)]; }, [1]));
var_dump($runtime->close());
?>
--EXPECT--
brenvix already constructed
brenvix already constructed
brenvix already constructed
brenvix already constructed
brenvix already constructed
array(2) {
  [0]=>
  string(1) "5"
  [1]=>
  string(7) "0.33333"
}
NULL
