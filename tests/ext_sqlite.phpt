--TEST--
SQLite in jobs on several runtimes at once: one database file written through pdo_sqlite and sqlite3 by four workers at once, read back in jobs and in the caller
--SKIPIF--
<?php require __DIR__ . '/ext_calls.inc'; if ($skip = ext_missing(['pdo_sqlite', 'sqlite3'])) die($skip); ?>
--FILE--
<?php
require __DIR__ . '/ext_calls.inc';
$file = tempnam(sys_get_temp_dir(), 'brenvix-ext-sqlite-');
$db = new PDO("sqlite:$file", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$db->exec('PRAGMA journal_mode = WAL');
$db->exec('CREATE TABLE items (id INTEGER PRIMARY KEY, worker INTEGER, n INTEGER, name TEXT)');

/* each job one transaction a row, so the writers take turns at the lock */
$pdo = function ($file, $worker, $rows) {
    $db = new PDO("sqlite:$file", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION, PDO::ATTR_TIMEOUT => 30]);
    $insert = $db->prepare('INSERT INTO items (worker, n, name) VALUES (?, ?, ?)');
    for ($n = 0; $n < $rows; $n++) {
        $insert->execute([$worker, $n, "pdo $worker/$n"]);
    }
    return (int) $db->query("SELECT count(*) FROM items WHERE worker = $worker")->fetchColumn();
};
$sqlite3 = function ($file, $worker, $rows) {
    $db = new SQLite3($file);
    $db->busyTimeout(30000);
    $db->enableExceptions(true);
    $insert = $db->prepare('INSERT INTO items (worker, n, name) VALUES (:w, :n, :name)');
    for ($n = 0; $n < $rows; $n++) {
        $insert->bindValue(':w', $worker, SQLITE3_INTEGER);
        $insert->bindValue(':n', $n, SQLITE3_INTEGER);
        $insert->bindValue(':name', "sqlite3 $worker/$n", SQLITE3_TEXT);
        $insert->execute();
        $insert->reset();
    }
    $count = $db->querySingle("SELECT count(*) FROM items WHERE worker = $worker");
    $db->close();
    return $count;
};
$runtimes = $futures = [];
foreach ([$pdo, $sqlite3, $pdo, $sqlite3] as $worker => $job) {
    $runtimes[$worker] = new brenvix\Runtime();
    $futures[$worker] = $runtimes[$worker]->run($job, [$file, $worker, 50]);
}
foreach ($futures as $worker => $future) {
    echo "worker $worker wrote ", $future->value(), " rows\n";
}
foreach ($runtimes as $r) {
    $r->close();
}

echo "-- read back\n";
ext_compare([
    /* strings, as every engine fetches them (8.1 fetches integers as such) */
    'pdo_sqlite' => [function ($file) {
        $db = new PDO("sqlite:$file", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION, PDO::ATTR_STRINGIFY_FETCHES => true]);
        return [$db->query('SELECT worker, count(*), sum(n), min(name) FROM items GROUP BY worker ORDER BY worker')->fetchAll(PDO::FETCH_NUM),
            $db->query('SELECT count(DISTINCT id) FROM items')->fetchColumn()];
    }, [$file]],
    'sqlite3' => [function ($file) {
        $db = new SQLite3($file, SQLITE3_OPEN_READONLY);
        $db->busyTimeout(30000);
        $result = $db->query('SELECT name FROM items WHERE n = 49 ORDER BY name');
        $names = [];
        while ($row = $result->fetchArray(SQLITE3_NUM)) {
            $names[] = $row[0];
        }
        $bad = @$db->query('SELECT * FROM missing');
        $out = [$names, $bad, $db->lastErrorCode(), $db->lastErrorMsg(), SQLite3::escapeString("it's")];
        $db->close();
        return $out;
    }, [$file]],
]);
$db = null;
foreach (glob("$file*") as $name) {
    unlink($name);
}
?>
--EXPECT--
worker 0 wrote 50 rows
worker 1 wrote 50 rows
worker 2 wrote 50 rows
worker 3 wrote 50 rows
-- read back
pdo_sqlite: [[["0","50","1225","pdo 0/0"],["1","50","1225","sqlite3 1/0"],["2","50","1225","pdo 2/0"],["3","50","1225","sqlite3 3/0"]],"200"]
sqlite3: [["pdo 0/49","pdo 2/49","sqlite3 1/49","sqlite3 3/49"],false,1,"no such table: missing","it''s"]
