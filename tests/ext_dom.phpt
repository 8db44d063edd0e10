--TEST--
DOM and SimpleXML in jobs: documents parsed and built in the worker, results as arrays and strings
--SKIPIF--
<?php if (!extension_loaded('dom') || !extension_loaded('simplexml')) die('skip dom and simplexml not loaded'); ?>
--FILE--
<?php
$xml = <<<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<catalog xmlns:p="urn:price">
  <book id="b1" lang="en"><title>Dune</title><p:price currency="EUR">9.50</p:price></book>
  <book id="b2" lang="fr"><title>L&#8217;&#xC9;tranger</title><p:price currency="EUR">7.00</p:price></book>
  <magazine id="m1"><title>Wired</title></magazine>
</catalog>
XML;

$dom = function ($xml) {
    $doc = new DOMDocument();
    $doc->loadXML($xml);
    $xpath = new DOMXPath($doc);
    $xpath->registerNamespace('p', 'urn:price');
    $books = [];
    foreach ($xpath->query('//book') as $book) {
        $books[$book->getAttribute('id')] = [
            'title' => $book->getElementsByTagName('title')->item(0)->textContent,
            'price' => (float) $xpath->evaluate('string(p:price)', $book),
            'lang'  => $book->getAttribute('lang'),
        ];
    }
    return [$doc->documentElement->nodeName, $xpath->evaluate('count(//title)'), $books];
};
$simplexml = function ($xml) {
    $catalog = simplexml_load_string($xml);
    $titles = [];
    foreach ($catalog->children() as $name => $item) {
        $titles[] = $name . ':' . (string) $item['id'] . ':' . (string) $item->title;
    }
    $prices = array_map('strval', $catalog->xpath('//book/*[local-name()="price"]'));
    return [$titles, $prices, $catalog->getName(), json_encode($catalog->book[0]->attributes())];
};
$build = function (array $rows) {
    $doc = new DOMDocument('1.0', 'UTF-8');
    $doc->formatOutput = true;
    $list = $doc->appendChild($doc->createElement('rows'));
    foreach ($rows as $key => $value) {
        $row = $list->appendChild($doc->createElement('row'));
        $row->setAttribute('key', $key);
        $row->appendChild($doc->createTextNode($value));
    }
    return $doc->saveXML();
};

$r = new brenvix\Runtime();
foreach (['dom' => [$dom, [$xml]], 'simplexml' => [$simplexml, [$xml]], 'build' => [$build, [['a' => 'x < y', 'b' => 'é & ü']]]] as $name => $job) {
    $result = $r->enter(...$job);
    echo "-- $name: ", $result === $job[0](...$job[1]) ? 'as in the owner' : 'DIFFERENT', "\n";
    var_dump($result);
}

echo "-- libxml errors stay in the worker\n";
$errors = function ($broken) {
    $before = libxml_use_internal_errors(true);
    $loaded = simplexml_load_string($broken);
    $messages = [];
    foreach (libxml_get_errors() as $error) {
        $messages[] = trim($error->message) . ' at line ' . $error->line;
    }
    libxml_clear_errors();
    return [$before, $loaded, $messages];
};
$worker = $r->enter($errors, ["<a>\n<b></a>"]);
var_dump($worker[0], $worker[1], count($worker[2]) > 0);
var_dump($r->enter(function () { return libxml_use_internal_errors(); }), libxml_use_internal_errors(), libxml_get_errors());
/* the same messages where the owner parses the same text */
$owner = $errors("<a>\n<b></a>");
libxml_use_internal_errors(false);
var_dump($worker === $owner);
$r->close();
?>
--EXPECT--
-- dom: as in the owner
array(3) {
  [0]=>
  string(7) "catalog"
  [1]=>
  float(3)
  [2]=>
  array(2) {
    ["b1"]=>
    array(3) {
      ["title"]=>
      string(4) "Dune"
      ["price"]=>
      float(9.5)
      ["lang"]=>
      string(2) "en"
    }
    ["b2"]=>
    array(3) {
      ["title"]=>
      string(13) "L’Étranger"
      ["price"]=>
      float(7)
      ["lang"]=>
      string(2) "fr"
    }
  }
}
-- simplexml: as in the owner
array(4) {
  [0]=>
  array(3) {
    [0]=>
    string(12) "book:b1:Dune"
    [1]=>
    string(21) "book:b2:L’Étranger"
    [2]=>
    string(17) "magazine:m1:Wired"
  }
  [1]=>
  array(2) {
    [0]=>
    string(4) "9.50"
    [1]=>
    string(4) "7.00"
  }
  [2]=>
  string(7) "catalog"
  [3]=>
  string(39) "{"@attributes":{"id":"b1","lang":"en"}}"
}
-- build: as in the owner
string(117) "<?xml version="1.0" encoding="UTF-8"?>
<rows>
  <row key="a">x &lt; y</row>
  <row key="b">é &amp; ü</row>
</rows>
"
-- libxml errors stay in the worker
bool(false)
bool(false)
bool(true)
bool(true)
bool(false)
array(0) {
}
bool(true)
