--TEST--
brenvix: a job cannot create a runtime
--FILE--
<?php
$runtime = new brenvix\Runtime;
var_dump($runtime->enter(function () {
    try {
        new brenvix\Runtime;
    } catch (brenvix\Exception $e) {
        return $e->getMessage();
    }
    return 'created';
}));
// Neither with arguments, and the refusal leaves the worker as it was.
var_dump($runtime->enter(function ($configuration) {
    try {
        new brenvix\Runtime($configuration);
    } catch (brenvix\Exception $e) {
        return [get_class($e), $e->getMessage()];
    }
    return 'created';
}, [['precision' => 3]]));
var_dump($runtime->enter(function () { return 'still works'; }));
var_dump($runtime->close());
?>
--EXPECT--
string(33) "brenvixes cannot create brenvixes"
array(2) {
  [0]=>
  string(17) "brenvix\Exception"
  [1]=>
  string(33) "brenvixes cannot create brenvixes"
}
string(11) "still works"
NULL
