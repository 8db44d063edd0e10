--TEST--
MariaDB in jobs on several runtimes at once, through pdo_mysql and mysqli, against a server the test starts on loopback: a table written by four workers at once and read back, query errors in the caller's exception and in the job's own catch
--SKIPIF--
<?php
require __DIR__ . '/ext_calls.inc';
require __DIR__ . '/mariadb.inc';
if ($skip = ext_missing(['mysqli', 'pdo_mysql'])) die($skip);
if (!function_exists('proc_open')) die('skip needs proc_open');
if (!mariadb_binary() || !mariadb_install_db()) die('skip no mariadbd or mysqld with mariadb-install-db (Debian: mariadb-server)');
?>
--INI--
display_errors=1
--FILE--
<?php
require __DIR__ . '/ext_calls.inc';
require __DIR__ . '/mariadb.inc';
$dir = sys_get_temp_dir() . '/brenvix-ext-mysql-' . getmypid();
@mkdir($dir);
$server = mariadb_start($dir);
if ($server) {
    list($process, $port) = $server;
    $dsn = "mysql:host=127.0.0.1;port=$port;charset=utf8mb4";
    $db = new PDO($dsn, 'root', '', [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    $db->exec('CREATE DATABASE brenvix');
    $db->exec('CREATE TABLE brenvix.items (id INT AUTO_INCREMENT PRIMARY KEY, worker INT, n INT, name VARCHAR(40)) ENGINE=InnoDB');

    $pdo = function ($dsn, $worker, $rows) {
        $db = new PDO("$dsn;dbname=brenvix", 'root', '', [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
        $insert = $db->prepare('INSERT INTO items (worker, n, name) VALUES (?, ?, ?)');
        for ($n = 0; $n < $rows; $n++) {
            $insert->execute([$worker, $n, "pdo $worker/$n é"]);
        }
        return [(int) $db->query("SELECT count(*) FROM items WHERE worker = $worker")->fetchColumn(),
            (int) $db->query('SELECT CONNECTION_ID()')->fetchColumn()];
    };
    $mysqli = function ($port, $worker, $rows) {
        mysqli_report(MYSQLI_REPORT_ERROR | MYSQLI_REPORT_STRICT);
        $db = new mysqli('127.0.0.1', 'root', '', 'brenvix', $port);
        $db->set_charset('utf8mb4');
        $insert = $db->prepare('INSERT INTO items (worker, n, name) VALUES (?, ?, ?)');
        for ($n = 0; $n < $rows; $n++) {
            $name = "mysqli $worker/$n é";
            $insert->bind_param('iis', $worker, $n, $name);
            $insert->execute();
        }
        $count = (int) $db->query("SELECT count(*) FROM items WHERE worker = $worker")->fetch_row()[0];
        $id = $db->thread_id;
        $db->close();
        return [$count, $id];
    };
    $runtimes = $futures = [];
    foreach ([[$pdo, $dsn], [$mysqli, $port], [$pdo, $dsn], [$mysqli, $port]] as $worker => list($job, $where)) {
        $runtimes[$worker] = new brenvix\Runtime(['display_errors' => '0']);
        $futures[$worker] = $runtimes[$worker]->run($job, [$where, $worker, 40]);
    }
    $connections = [];
    foreach ($futures as $worker => $future) {
        list($count, $connections[]) = $future->value();
        echo "worker $worker wrote $count rows\n";
    }
    echo count(array_unique($connections)), " connections\n";

    echo "-- read back\n";
    ext_compare([
        'pdo_mysql' => [function ($dsn) {
            $db = new PDO("$dsn;dbname=brenvix", 'root', '', [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
                PDO::ATTR_STRINGIFY_FETCHES => true, PDO::ATTR_EMULATE_PREPARES => false]);
            $select = $db->prepare('SELECT worker, count(*), sum(n), min(name) FROM items WHERE n >= ? GROUP BY worker ORDER BY worker');
            $select->execute([0]);
            return [$select->fetchAll(PDO::FETCH_NUM), $db->query('SELECT count(DISTINCT id) FROM items')->fetchColumn()];
        }, [$dsn]],
        'mysqli' => [function ($port) {
            mysqli_report(MYSQLI_REPORT_OFF);
            $db = mysqli_connect('127.0.0.1', 'root', '', 'brenvix', $port);
            mysqli_set_charset($db, 'utf8mb4');
            $names = [];
            foreach (mysqli_query($db, 'SELECT name FROM items WHERE n = 39 ORDER BY name')->fetch_all() as $row) {
                $names[] = $row[0];
            }
            $out = [$names, mysqli_query($db, 'SELECT * FROM missing'), mysqli_errno($db), mysqli_error($db),
                mysqli_real_escape_string($db, "it's")];
            mysqli_close($db);
            return $out;
        }, [$port]],
    ]);

    echo "-- errors\n";
    $r = $runtimes[0];
    try {
        $r->enter(function ($dsn) {
            $db = new PDO("$dsn;dbname=brenvix", 'root', '', [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
            $db->exec('INSERT INTO items (id, worker) VALUES (1, 9)');
        }, [$dsn]);
    } catch (brenvix\Exception $e) {
        /* the SQLSTATE stays in the message; the code crosses as an integer
         * (PDOException's is the SQLSTATE string), errorInfo as it is */
        $p = $e->getPrevious();
        echo $e->getMessage(), " <- ", get_class($p), ': ', $p->getMessage(), ' ', json_encode([$p->getCode(), $p->errorInfo]), "\n";
    }
    var_dump($runtimes[1]->enter(function ($port) {
        mysqli_report(MYSQLI_REPORT_ERROR | MYSQLI_REPORT_STRICT);
        $db = new mysqli('127.0.0.1', 'root', '', 'brenvix', $port);
        try {
            $db->query('SELECT no_such_column FROM items');
        } catch (mysqli_sql_exception $e) {
            return [get_class($e), $e->getMessage(), $e->getCode()];
        }
    }, [$port]));
    try {
        $runtimes[2]->enter(function ($port) {
            mysqli_report(MYSQLI_REPORT_ERROR | MYSQLI_REPORT_STRICT);
            return new mysqli('127.0.0.1', 'root', '', 'no_such_database', $port);
        }, [$port]);
    } catch (brenvix\Exception $e) {
        $p = $e->getPrevious();
        echo $e->getMessage(), " <- ", get_class($p), ': ', $p->getMessage(), ' (', json_encode($p->getCode()), ")\n";
    }
    echo "after the errors: ", json_encode($r->enter(function ($dsn) {
        return (int) (new PDO("$dsn;dbname=brenvix", 'root', ''))->query('SELECT count(*) FROM items')->fetchColumn();
    }, [$dsn])), "\n";
    foreach ($runtimes as $r) {
        $r->close();
    }
    $db = null;
    var_dump(mariadb_stop($process));
}
exec('rm -rf ' . escapeshellarg($dir));
var_dump(is_dir($dir));
?>
--EXPECT--
worker 0 wrote 40 rows
worker 1 wrote 40 rows
worker 2 wrote 40 rows
worker 3 wrote 40 rows
4 connections
-- read back
pdo_mysql: [[["0","40","780","pdo 0/0 é"],["1","40","780","mysqli 1/0 é"],["2","40","780","pdo 2/0 é"],["3","40","780","mysqli 3/0 é"]],"160"]
mysqli: [["mysqli 1/39 é","mysqli 3/39 é","pdo 0/39 é","pdo 2/39 é"],false,1146,"Table 'brenvix.missing' doesn't exist","it\\'s"]
-- errors
brenvix bailed out <- PDOException: SQLSTATE[23000]: Integrity constraint violation: 1062 Duplicate entry '1' for key 'PRIMARY' [23000,["23000",1062,"Duplicate entry '1' for key 'PRIMARY'"]]
array(3) {
  [0]=>
  string(20) "mysqli_sql_exception"
  [1]=>
  string(43) "Unknown column 'no_such_column' in 'SELECT'"
  [2]=>
  int(1054)
}
brenvix bailed out <- mysqli_sql_exception: Unknown database 'no_such_database' (1049)
after the errors: 160
bool(true)
bool(false)
