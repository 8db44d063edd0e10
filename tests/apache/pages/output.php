<?php
// A job's output goes through the page's own output layer: the page's
// buffers capture it, so the page can still send its headers and answer
// OK alone.
require __DIR__ . '/lib.php';

$r = new brenvix\Runtime(['display_errors' => '1', 'html_errors' => '0', 'log_errors' => '0']);
$text = bin2hex(random_bytes(8));

// What a call writes, captured by the page.
$written = function (callable $call) {
    ob_start();
    $result = attempt($call);
    return [ob_get_clean(), $result];
};

$cases = [
    'in order' => [$written(function () use ($r) {
        echo 'a|';
        $r->enter(function () { echo 'b|'; });
        echo 'c|';
    }), ['a|b|c|', null]],
    'with a result' => [$written(function () use ($r, $text) {
        return $r->enter(function ($s) { echo strrev($s); return strlen($s); }, [$text]);
    }), [strrev($text), 16]],
    'large' => [$written(function () use ($r, $text) {
        $r->enter(function ($s) { for ($i = 0; $i < 20000; $i++) { echo $s, $i; } }, [$text]);
    })[0] === implode('', array_map(function ($i) use ($text) { return $text . $i; }, range(0, 19999))), true],
    'exit' => [$written(function () use ($r) {
        return $r->enter(function () { echo 'before|'; exit('exit|'); });
    }), ['before|exit|', ['brenvix\Exception', 'brenvix bailed out']]],
    'at close' => [$written(function () use ($r, $text) {
        $r->enter(function ($s) { register_shutdown_function('printf', 'stopped %s', $s); }, [$text]);
        return $r->close();
    }), ["stopped $text", null]],
];
report($cases);
