--TEST--
mbstring, dom, simplexml, json and zlib in jobs on several runtimes at once, as in the caller
--SKIPIF--
<?php require __DIR__ . '/ext_calls.inc'; if ($skip = ext_missing(['mbstring', 'dom', 'simplexml', 'json', 'zlib'])) die($skip); ?>
--INI--
default_charset=UTF-8
--FILE--
<?php
require __DIR__ . '/ext_calls.inc';
$text = "Grüße, 東京! ÉCOLE ﬁn";
ext_compare([
    'mbstring' => [function ($s) {
        return [mb_strlen($s), mb_strtoupper($s), mb_strtolower($s), mb_substr($s, 7, 2), mb_strwidth($s),
            mb_convert_case($s, MB_CASE_TITLE), bin2hex(mb_convert_encoding('é', 'ISO-8859-1', 'UTF-8')),
            mb_check_encoding("\xc3\x28", 'UTF-8'), mb_detect_encoding($s, ['ASCII', 'UTF-8'], true),
            mb_encode_mimeheader('Grüße', 'UTF-8', 'Q'), mb_strpos($s, '東')];
    }, [$text]],
    'dom' => [function ($s) {
        $doc = new DOMDocument('1.0', 'UTF-8');
        $root = $doc->appendChild($doc->createElement('list'));
        foreach (explode(' ', $s) as $i => $word) {
            $item = $root->appendChild($doc->createElement('item', htmlspecialchars($word)));
            $item->setAttribute('n', (string) $i);
        }
        $xpath = new DOMXPath($doc);
        return [$doc->saveXML($root), $xpath->evaluate('string(//item[@n="2"])'), $xpath->query('//item')->length,
            @$doc->loadXML('<broken>') ? 'loaded' : 'refused'];
    }, [$text]],
    'simplexml' => [function ($xml) {
        $doc = simplexml_load_string($xml);
        $out = [];
        foreach ($doc->row as $row) {
            $out[(string) $row['id']] = (string) $row;
        }
        $doc->addChild('row', 'added')->addAttribute('id', 'z');
        return [$out, $doc->asXML(), count($doc->xpath('//row'))];
    }, ['<rows><row id="a">Grüße</row><row id="b">x &amp; y</row></rows>']],
    'json' => [function ($s) {
        $value = ['text' => $s, 'n' => [1, 2.5, true, null], 'empty' => new stdClass()];
        $encoded = json_encode($value, JSON_UNESCAPED_UNICODE | JSON_PRETTY_PRINT);
        $bad = [json_decode('{"a":', true), json_last_error(), json_last_error_msg()];
        return [$encoded, json_encode($s), json_decode($encoded, true), $bad, json_last_error()];
    }, [$text]],
    'zlib' => [function ($s) {
        $data = str_repeat($s, 50);
        $out = [];
        foreach (['deflate' => [ZLIB_ENCODING_RAW, 'gzinflate'], 'zlib' => [ZLIB_ENCODING_DEFLATE, 'gzuncompress'],
            'gzip' => [ZLIB_ENCODING_GZIP, 'gzdecode']] as $name => list($encoding, $inflate)) {
            $packed = zlib_encode($data, $encoding, 9);
            $out[$name] = [strlen($packed), md5($packed), $inflate($packed) === $data];
        }
        $context = deflate_init(ZLIB_ENCODING_DEFLATE);
        $stream = deflate_add($context, $data, ZLIB_NO_FLUSH) . deflate_add($context, '', ZLIB_FINISH);
        $out['incremental'] = [md5($stream), zlib_decode($stream) === $data, @gzuncompress('not compressed')];
        return $out;
    }, [$text]],
]);
?>
--EXPECT--
mbstring: [19,"GRÜSSE, 東京! ÉCOLE FIN","grüße, 東京! école ﬁn","東京",21,"Grüße, 東京! École Fin","e9",false,"UTF-8","=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",7]
dom: ["<list><item n=\"0\">Grüße,</item><item n=\"1\">東京!</item><item n=\"2\">ÉCOLE</item><item n=\"3\">ﬁn</item></list>","ÉCOLE",4,"refused"]
simplexml: [{"a":"Grüße","b":"x & y"},"<?xml version=\"1.0\"?>\n<rows><row id=\"a\">Gr&#xFC;&#xDF;e</row><row id=\"b\">x &amp; y</row><row id=\"z\">added</row></rows>\n",3]
json: ["{\n    \"text\": \"Grüße, 東京! ÉCOLE ﬁn\",\n    \"n\": [\n        1,\n        2.5,\n        true,\n        null\n    ],\n    \"empty\": {}\n}","\"Gr\\u00fc\\u00dfe, \\u6771\\u4eac! \\u00c9COLE \\ufb01n\"",{"text":"Grüße, 東京! ÉCOLE ﬁn","n":[1,2.5,true,null],"empty":[]},[null,4,"Syntax error"],0]
zlib: {"deflate":[45,"3f5daaf97968736a8712579fe6581c4b",true],"zlib":[51,"4477dbab5700d8f5e1dd3e9f5323ca74",true],"gzip":[63,"bf458a4abb7cf6850f73220a38a11d59",true],"incremental":["e823d223b81fc5cea18e559f5eafd291",true,false]}
