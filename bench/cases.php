<?php
// Payloads and job bodies, shared by the benchmark and its pipe worker so
// that both run the same code on the same values.

const BENCH_KIB = 1024;

// PHP before 7.3 has no hrtime(): nanoseconds from microtime(), precise to
// about a microsecond, which batches of milliseconds do not notice.
if (!function_exists('hrtime')) {
    function hrtime(bool $asNumber = false): int
    {
        static $base = null;
        $base = $base ?? microtime(true);
        return (int) ((microtime(true) - $base) * 1e9);
    }
}

// The job closures, by name. The generated ones are compiled here, at
// benchmark time, from the same source in both processes.
function bench_jobs(): array
{
    $jobs = [
        'empty' => function () {
        },
        'identity' => function ($x) {
            return $x;
        },
        // CPU-bound: $n rounds of integer arithmetic, no allocation
        'busy' => function (int $n) {
            $a = 1;
            for ($i = 0; $i < $n; $i++) {
                $a = ($a * 31 + $i) % 1000003;
            }
            return $a;
        },
    ];
    foreach ([10, 100, 1000] as $statements) {
        $jobs["code$statements"] = eval('return ' . bench_code_source($statements) . ';');
    }
    return $jobs;
}

// A closure of $statements statements over an int argument; it returns an int.
function bench_code_source(int $statements): string
{
    $body = '';
    for ($i = 0; $i < $statements; $i++) {
        switch ($i % 3) {
            case 0:
                $body .= "\$a = (\$a * 31 + $i) % 1000003;\n";
                break;
            case 1:
                $body .= "\$s = 'item$i:' . \$a;\n";
                break;
            default:
                $body .= "\$t[\$a & 15] = \$s;\n";
                break;
        }
    }
    return "function (\$x) {\n\$a = \$x;\n\$s = '';\n\$t = [];\n{$body}return \$a + count(\$t);\n}";
}

function bench_string(int $bytes): string
{
    return str_repeat('x', $bytes);
}

function bench_list(int $count): array
{
    return $count > 0 ? range(0, $count - 1) : [];
}

function bench_hash(int $count): array
{
    $hash = [];
    for ($i = 0; $i < $count; $i++) {
        $hash[sprintf('k%07d', $i)] = sprintf('v%07d', $i);
    }
    return $hash;
}

function bench_nested(int $depth): array
{
    $value = null;
    for ($d = $depth; $d >= 1; $d--) {
        $value = ['depth' => $d, 'name' => "level$d", 'items' => [1, 2, 3], 'next' => $value];
    }
    return $value;
}

// Payloads of the size curve, sized so that their serialized form is about
// $bytes long: element $i of a list takes 2 * (3 + digits of $i) bytes
// there ("i:7;i:7;"), a hash pair 30 ('s:8:"k0000007";s:8:"v0000007";').
function bench_sized(string $family, int $bytes)
{
    switch ($family) {
        case 'string':
            return bench_string($bytes);
        case 'list':
            $count = 0;
            for ($size = 8; $size < $bytes; $count++) {
                $size += 2 * (3 + strlen((string) $count));
            }
            return bench_list(max(1, $count));
        case 'hash':
            return bench_hash(max(1, intdiv($bytes, 30)));
    }
    throw new InvalidArgumentException("no payload family $family");
}

// Length-prefixed frames over blocking pipes.
function bench_send($pipe, string $data): void
{
    $frame = pack('N', strlen($data)) . $data;
    $length = strlen($frame);
    for ($done = 0; $done < $length; $done += $written) {
        $written = fwrite($pipe, $done === 0 ? $frame : substr($frame, $done));
        if ($written === false || $written === 0) {
            throw new RuntimeException('pipe closed while writing');
        }
    }
}

function bench_receive($pipe): ?string
{
    $header = bench_read($pipe, 4);
    if ($header === null) {
        return null;
    }
    $length = unpack('N', $header)[1];
    return $length === 0 ? '' : bench_read($pipe, $length);
}

function bench_read($pipe, int $length): ?string
{
    $data = fread($pipe, $length);
    if ($data === false || $data === '') {
        return null;
    }
    while (strlen($data) < $length) {
        $more = fread($pipe, $length - strlen($data));
        if ($more === false || $more === '') {
            throw new RuntimeException('pipe closed while reading');
        }
        $data .= $more;
    }
    return $data;
}

function bench_pipe_setup($pipe): void
{
    stream_set_read_buffer($pipe, 0);
    stream_set_write_buffer($pipe, 0);
    stream_set_chunk_size($pipe, 1 << 20);
}
