--TEST--
Code a worker that disables classes compiles itself (its bootstrap, included files, eval()) makes only empty objects of a disabled class, through every form of new: by name, self, static, parent, anonymous classes, closures, traits, inherited and conditional functions
--FILE--
<?php
$file = __DIR__ . '/config_disable_classes_compiled.tmp';
$lib = __DIR__ . '/config_disable_classes_compiled.tmp.php';
file_put_contents($lib, <<<'PHP'
<?php
trait Makes { function viaTrait($f) { return new SplFileObject($f, 'w'); } }
class Maker {
    use Makes;
    function direct($f) { return new SplFileObject($f, 'w'); }
    function named($f) { $c = 'splfileobject'; return new $c($f, 'w'); }
    function closure($f) { $make = function () use ($f) { return new SplFileObject($f, 'w'); }; return $make(); }
    function anonymous($f) { return new class($f, 'w') extends SplFileObject {}; }
}
class Inherits extends Maker {}
class Sub extends SplFileObject {
    static function makeStatic($f) { return new static($f, 'w'); }
    static function makeSelf($f) { return new self($f, 'w'); }
}
class SubSub extends Sub { static function makeParent($f) { return new parent($f, 'w'); } }
function make_in_function($f) { return new SplFileObject($f, 'w'); }
if (true) { function make_conditional($f) { return new SplFileObject($f, 'w'); } }
$GLOBALS['at_load'] = @new SplFileObject($GLOBALS['probe'] ?? '/nonexistent/x', 'w');
PHP
);
$settings = ['disable_classes' => 'SplFileObject', 'display_errors' => '0', 'auto_prepend_file' => $lib];
$r = new brenvix\Runtime($settings);
$out = $r->enter(function ($file) {
    $out = [];
    foreach (['method', 'by name', 'closure', 'anonymous', 'trait', 'inherited', 'static', 'self', 'parent',
              'function', 'conditional', 'eval', 'eval closure', 'bootstrap'] as $name) {
        switch ($name) {
            case 'method': $made = @(new Maker)->direct($file); break;
            case 'by name': $made = @(new Maker)->named($file); break;
            case 'closure': $made = @(new Maker)->closure($file); break;
            case 'anonymous': $made = @(new Maker)->anonymous($file); break;
            case 'trait': $made = @(new Maker)->viaTrait($file); break;
            case 'inherited': $made = @(new Inherits)->direct($file); break;
            case 'static': $made = @Sub::makeStatic($file); break;
            case 'self': $made = @Sub::makeSelf($file); break;
            case 'parent': $made = @SubSub::makeParent($file); break;
            case 'function': $made = @make_in_function($file); break;
            case 'conditional': $made = @make_conditional($file); break;
            case 'eval': $made = @eval('return new SplFileObject($file, "w");'); break;
            case 'eval closure': $made = @eval('return (function () use ($file) { return new \SplFileObject($file, "w"); })();'); break;
            case 'bootstrap': $made = $GLOBALS['at_load']; break;
        }
        $out[] = sprintf('%-12s %s %s', $name, $made instanceof SplFileObject ? 'an SplFileObject' : get_class($made),
            json_encode([method_exists($made, 'fwrite'), error_get_last()['message'] ?? null]));
        error_clear_last();
    }
    return $out;
}, [$file]);
echo implode("\n", $out), "\n";
var_dump(file_exists($file));
$r->close();
unlink($lib);
?>
--EXPECTF--
method       an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
by name      an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
closure      an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
anonymous    an SplFileObject [false,"%s@anonymous() has been disabled for security reasons"]
trait        an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
inherited    an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
static       an SplFileObject [false,"Sub() has been disabled for security reasons"]
self         an SplFileObject [false,"Sub() has been disabled for security reasons"]
parent       an SplFileObject [false,"Sub() has been disabled for security reasons"]
function     an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
conditional  an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
eval         an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
eval closure an SplFileObject [false,"SplFileObject() has been disabled for security reasons"]
bootstrap    an SplFileObject [false,null]
bool(false)
