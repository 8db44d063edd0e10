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
var_dump($runtime->enter(function () { return [ini_get('precision'), (string) (1 / 3)]; }));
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
