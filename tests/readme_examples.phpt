--TEST--
The PHP examples of README.md print what their comments say
--SKIPIF--
<?php
if (!function_exists('proc_open')) die('skip needs proc_open');
if (getenv('USE_ZEND_ALLOC') === '0' && PHP_VERSION_ID < 80000) {
    die('skip 7.x enforces memory_limit only with its own allocator, which valgrind passes turn off, and the sandbox example exhausts it');
}
for ($dir = __DIR__; !is_file("$dir/README.md") || !is_file("$dir/brenvix.stub.php"); $dir = dirname($dir)) {
    if (dirname($dir) === $dir) die('skip no README.md in a directory above the tests');
}
?>
--INI--
pcre.jit=0
--FILE--
<?php
/* The README's examples are its fenced php blocks that start with <?php.
 * A code line of one that ends in "// text" prints that text as its line
 * of output: the example must print those lines in order and nothing else,
 * and end with status 0. A block that starts with "<?php // file: NAME" is
 * no example but the file NAME beside them, for them to include. Each
 * example runs as a script of its own in a new process with this process's
 * settings (the module, opcache and its JIT in the passes that have them). */
require __DIR__ . '/server.inc';   // server_settings()

/* The tests run from tests/ or from a copy of it in build/<host>/tests/. */
function readme_file(): string
{
    for ($dir = __DIR__; dirname($dir) !== $dir; $dir = dirname($dir)) {
        if (is_file("$dir/README.md") && is_file("$dir/brenvix.stub.php")) {
            return "$dir/README.md";
        }
    }
    exit("no README.md in a directory above the tests\n");
}

/* Every fenced php block: [line of its fence, its lines], the indentation
 * of its fence (a block inside a list item) taken off. */
function php_blocks(string $text): array
{
    $blocks = [];
    $open = null;
    foreach (explode("\n", $text) as $i => $line) {
        if ($open === null) {
            if (preg_match('/^( *)```php\s*$/', $line, $m)) {
                $open = [$i + 1, [], strlen($m[1])];
            }
        } elseif (preg_match('/^ *```\s*$/', $line)) {
            $blocks[] = [$open[0], $open[1]];
            $open = null;
        } else {
            $open[1][] = substr($line, min($open[2], strspn($line, ' ')));
        }
    }
    if ($open !== null) {
        echo "README.md line $open[0]: the block is never closed\n";
    }
    return $blocks;
}

/* The lines an example says it prints. */
function promised(array $code): array
{
    $lines = [];
    foreach ($code as $line) {
        if (!preg_match('~^\s*(//|#|/?\*)~', $line) && preg_match('~\S\s+// (.*)$~', $line, $m)) {
            $lines[] = rtrim($m[1]);
        }
    }
    return $lines;
}

/* [status, output] of a PHP script run with this process's settings but
 * opcache.protect_memory, the one protection of opcache's shared memory for
 * the whole process: on 8.2 with the tracing JIT, the owner of runtimes
 * whose jobs call functions of an included file at the same time crashes
 * under it as its JIT compiles a trace (zend_jit_trace_get_exit_point).
 * A script still running after ten minutes is killed. */
function run_script(string $file): array
{
    $settings = preg_replace("/ -d 'opcache\.protect_memory=[^']*'/", '', server_settings());
    $command = 'exec ' . escapeshellarg(PHP_BINARY) . ' -n' . $settings . ' ' . escapeshellarg($file) . ' 2>&1';
    $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w']], $pipes);
    $output = '';
    $deadline = time() + 600;
    while (!feof($pipes[1]) && time() < $deadline) {
        $read = [$pipes[1]];
        $none = null;
        if (stream_select($read, $none, $none, 1)) {
            $output .= fread($pipes[1], 65536);
        }
    }
    if (!feof($pipes[1])) {
        proc_terminate($process, 9);
        $output .= "(killed after ten minutes)\n";
    }
    fclose($pipes[1]);
    return [proc_close($process), $output];
}

$dir = sys_get_temp_dir() . '/brenvix-readme-' . getmypid();
mkdir($dir, 0700);
$examples = [];
foreach (php_blocks(file_get_contents(readme_file())) as list($line, $code)) {
    if (preg_match('~^<\?php // file: ([A-Za-z0-9_.-]+)$~', $code[0], $m)) {
        file_put_contents("$dir/$m[1]", implode("\n", $code) . "\n");
    } elseif ($code[0] === '<?php') {
        $examples[$line] = $code;
    }
}

$wrong = 0;
foreach ($examples as $line => $code) {
    $file = "$dir/example-$line.php";
    file_put_contents($file, implode("\n", $code) . "\n");
    list($status, $output) = run_script($file);
    $expected = promised($code);
    $printed = $output === '' ? [] : explode("\n", rtrim($output, "\n"));
    if ($status !== 0 || $printed !== $expected) {
        $wrong++;
        echo "README.md line $line: status $status\n-- promised:\n", implode("\n", $expected),
            "\n-- printed:\n", implode("\n", $printed), "\n";
    }
}
array_map('unlink', glob("$dir/*"));
rmdir($dir);

if (count($examples) === 0) {
    echo "no examples in README.md\n";
}
printf("%d examples, %d as their comments say\n", count($examples), count($examples) - $wrong);
var_dump($wrong);
?>
--EXPECTF--
%d examples, %d as their comments say
int(0)
