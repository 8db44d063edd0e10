--TEST--
PDO SQLite in jobs: a database file written in one job and read in the next, a connection kept in a worker's global
--SKIPIF--
<?php if (PHP_VERSION_ID >= 80100) die('skip before 8.1; ext_pdo_sqlite_php8.phpt covers 8.1 and later'); ?>
<?php if (!extension_loaded('pdo_sqlite')) die('skip pdo_sqlite not loaded'); ?>
--INI--
display_errors=1
--FILE--
<?php
$file = tempnam(sys_get_temp_dir(), 'brenvix-sqlite-');
$write = function ($file, array $rows) {
    $db = new PDO("sqlite:$file", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    $db->exec('CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, name TEXT, price REAL)');
    $db->beginTransaction();
    $insert = $db->prepare('INSERT INTO items (name, price) VALUES (?, ?)');
    foreach ($rows as $row) {
        $insert->execute($row);
    }
    $db->commit();
    return (int) $db->lastInsertId();
};
$read = function ($file, $min) {
    $db = new PDO("sqlite:$file", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    $select = $db->prepare('SELECT id, name, price FROM items WHERE price >= :min ORDER BY id');
    $select->execute([':min' => $min]);
    return $select->fetchAll(PDO::FETCH_ASSOC);
};

$r = new brenvix\Runtime();
$other = new brenvix\Runtime();
var_dump($r->enter($write, [$file, [['pen', 1.5], ['book', 12.0], ['lamp', 30.25]]]));
$rows = $r->enter($read, [$file, 10]);
var_dump($rows);
var_dump($other->enter($read, [$file, 10]) === $rows, $read($file, 10) === $rows);
var_dump($other->enter($write, [$file, [['cup', 4.0]]]), count($r->enter($read, [$file, 0])));

echo "-- errors\n";
var_dump($r->enter(function ($file) {
    $db = new PDO("sqlite:$file", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    try {
        $db->query('SELECT * FROM missing');
    } catch (PDOException $e) {
        return [get_class($e), $e->getMessage(), $e->getCode()];
    }
}, [$file]));
try {
    $r->enter(function ($file) {
        $db = new PDO("sqlite:$file", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
        $db->exec('INSERT INTO items (id, name) VALUES (1, \'duplicate\')');
    }, [$file]);
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
var_dump($r->enter(function ($file) { return new PDO("sqlite:$file"); }, [$file]));

echo "-- an in-memory database kept in the worker between jobs\n";
$r->enter(function () {
    $GLOBALS['db'] = new PDO('sqlite::memory:');
    $GLOBALS['db']->exec('CREATE TABLE log (line TEXT)');
});
$append = function ($line) {
    $GLOBALS['db']->prepare('INSERT INTO log VALUES (?)')->execute([$line]);
    return $GLOBALS['db']->query('SELECT group_concat(line, \',\') FROM log')->fetchColumn();
};
var_dump($r->enter($append, ['first']), $r->enter($append, ['second']));
var_dump($other->enter(function () { return isset($GLOBALS['db']); }), isset($GLOBALS['db']));
try {
    $r->enter(function () { exit; });
} catch (brenvix\Exception $e) {
    echo $e->getMessage(), "\n";
}
var_dump($r->enter(function () { return isset($GLOBALS['db']); }));
$r->close();
$other->close();
unlink($file);
?>
--EXPECTF--
int(3)
array(2) {
  [0]=>
  array(3) {
    ["id"]=>
    string(1) "2"
    ["name"]=>
    string(4) "book"
    ["price"]=>
    string(4) "12.0"
  }
  [1]=>
  array(3) {
    ["id"]=>
    string(1) "3"
    ["name"]=>
    string(4) "lamp"
    ["price"]=>
    string(5) "30.25"
  }
}
bool(true)
bool(true)
int(4)
int(4)
-- errors
array(3) {
  [0]=>
  string(12) "PDOException"
  [1]=>
  string(%d) "SQLSTATE[HY000]: General error: 1 no such table: missing"
  [2]=>
  string(5) "HY000"
}

Fatal error: Uncaught PDOException: SQLSTATE[23000]: Integrity constraint violation: 19 UNIQUE constraint failed: items.id in %s:%d
Stack trace:
#0 %s(%d): PDO->exec('INSERT INTO ite...')
#1 [internal function]: \brenvix\Runtime::enter('%s')
#2 {main}
  thrown in %s on line %d
brenvix bailed out
bool(true)
-- an in-memory database kept in the worker between jobs
string(5) "first"
string(12) "first,second"
bool(false)
bool(false)
brenvix bailed out
bool(false)
