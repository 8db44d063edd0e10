<?php
// Jobs of the embedding host's requests: shared by worker.php (runtimes
// kept open across its requests) and request.php (runtimes of its own).

// Messages of failures caused on purpose carry this tag.
const EMBED_EXPECTED = 'brenvix-embed: expected';

require_once __DIR__ . '/lib.php';

// The patterns of jobs: those of every request, and failures, one per
// request in turn. BRENVIX_EMBED_PATTERNS (comma-separated) narrows them.
const EMBED_PATTERNS = ['values', 'calls', 'disabled'];
const EMBED_FAILURES = ['exit', 'exception', 'memory', 'future'];

function embed_chosen(array $all): array
{
    $chosen = getenv('BRENVIX_EMBED_PATTERNS');
    return $chosen === false ? $all : array_values(array_intersect($all, explode(',', $chosen)));
}

function embed_open(): array
{
    return [
        'plain' => new brenvix\Runtime(['display_errors' => '0']),
        'limited' => new brenvix\Runtime(['display_errors' => '0', 'memory_limit' => '16M']),
    ] + (in_array('disabled', embed_chosen(EMBED_PATTERNS), true)
        ? ['disabling' => new brenvix\Runtime(['display_errors' => '0', 'disable_functions' => 'str_rot13,exec'])]
        : []);
}

// The class and message of what a call threw, with the previous
// exception's, or its result.
function embed_attempt(callable $call)
{
    try {
        return $call();
    } catch (Throwable $e) {
        $previous = $e->getPrevious();
        return [get_class($e), $e->getMessage(),
            $previous ? get_class($previous) : null, $previous ? $previous->getMessage() : null];
    }
}

// Is opcache on, and is this file in its cache, as BRENVIX_EMBED_OPCACHE
// says?
function embed_opcache(): array
{
    $on = function_exists('opcache_get_status') && (opcache_get_status(false)['opcache_enabled'] ?? false);
    return [$on, $on && opcache_is_script_cached(__FILE__)];
}

// Runs the request's jobs; prints a WRONG line per wrong result. Gives
// [wrong, expected failures, of them those that log a fatal error].
function embed_jobs(array $runtimes, array $request): array
{
    $id = $request['id'];
    $plain = $runtimes['plain'];
    $limited = $runtimes['limited'];
    $text = str_repeat(dechex($id), 1 + $id % 5);
    $sum = function ($a, $b) { return $a + $b; };
    $cases = [];

    $patterns = embed_chosen(EMBED_PATTERNS);
    if (in_array('values', $patterns, true)) {
        $cases['enter'] = [$plain->enter($sum, [$id, 7]), $id + 7];
        $cases['strings'] = [$limited->enter(function ($s) { return [strrev($s), strlen($s)]; }, [$text]),
            [strrev($text), strlen($text)]];
        $squares = [];
        for ($i = 1; $i <= 20; $i++) {
            $squares["k$i"] = $i * $i + $id;
        }
        $square = function ($n, $base) {
            $a = [];
            for ($i = 1; $i <= $n; $i++) {
                $a["k$i"] = $i * $i + $base;
            }
            return $a;
        };
        // two jobs at once, collected in the other order
        $f1 = $plain->run($square, [20, $id]);
        $f2 = $limited->run($sum, [$id, -$id]);
        $cases['run'] = [[$f2->value(), $f1->value()], [0, $squares]];
        $cases['value again'] = [$f1->value(), $squares];
    }
    if (in_array('calls', $patterns, true)) {
        // calls the caller's compiler bound to its own functions
        $calls = function ($lib, $n) {
            require_once $lib;
            $counts = [];
            embed_bump($counts, 'x');
            embed_bump($counts, 'x');
            return [embed_twice($n), embed_join(['a', $n], '+'), embed_join(['b', 'c']), $counts];
        };
        $want = [2 * $id, "a+$id", 'b-c', ['x' => 2]];
        $cases['calls'] = [$plain->enter($calls, [__DIR__ . '/lib.php', $id]), $want];
        $cases['calls by run'] = [$limited->run($calls, [__DIR__ . '/lib.php', $id])->value(), $want];
    }
    if (in_array('disabled', $patterns, true)) {
        // gone in that worker alone: its call throws, direct or by name
        $disabled = function ($s) {
            $name = 'str_rot13';
            try {
                $direct = str_rot13($s);
            } catch (Error $e) {
                $direct = $e->getMessage();
            }
            try {
                $named = $name($s);
            } catch (Error $e) {
                $named = $e->getMessage();
            }
            return [$direct, $named, function_exists($name)];
        };
        $gone = 'Call to undefined function str_rot13()';
        $cases['disabled'] = [$runtimes['disabling']->enter($disabled, [$text]), [$gone, $gone, false]];
        $cases['not disabled'] = [$plain->enter(function ($s) { return str_rot13($s); }, [$text]), str_rot13($text)];
        $cases['caller keeps it'] = [function_exists('str_rot13'), true];
    }
    $opcache = getenv('BRENVIX_EMBED_OPCACHE') === 'on';
    $cases['opcache'] = [embed_opcache(), [$opcache, $opcache]];
    $cases['request'] = [[$_GET['id'] ?? null, $_SERVER['EMBED_LEFT'] ?? null], [$id, null]];

    $failures = embed_chosen(EMBED_FAILURES);
    $expected = $logged = 0;
    if ($failures) {
        $kind = $failures[$id % count($failures)];
        $tag = EMBED_EXPECTED . " $kind $id";
        $bailed = ['brenvix\Exception', 'brenvix bailed out'];
        switch ($kind) {
            case 'exit':
                $got = embed_attempt(function () use ($plain) { return $plain->enter(function () { exit(3); }); });
                $want = array_merge($bailed, ['brenvix\Exception', 'exit(3)']);
                break;
            case 'exception':
                $got = embed_attempt(function () use ($plain, $tag) {
                    return $plain->enter(function ($tag) { throw new RuntimeException($tag); }, [$tag]);
                });
                $want = array_merge($bailed, ['RuntimeException', $tag]);
                break;
            case 'memory':
                $got = embed_attempt(function () use ($limited) {
                    return $limited->enter(function ($n) { return strlen(str_repeat('x', $n)); }, [32 << 20]);
                });
                if (is_array($got)) {
                    $got[3] = is_string($got[3]) && strpos($got[3], 'Allowed memory size of 16777216 bytes exhausted') === 0;
                }
                $want = array_merge($bailed, ['brenvix\Exception', true]);
                break;
            case 'future':
                $future = $limited->run(function ($tag) { throw new DomainException($tag, 5); }, [$tag]);
                $got = embed_attempt(function () use ($future) { return $future->value(); });
                $want = array_merge($bailed, ['DomainException', $tag]);
                break;
        }
        $cases["fails: $kind"] = [$got, $want];
        $expected = $got === $want ? 1 : 0;
        $logged = $expected && $kind !== 'exit' ? 1 : 0;
        // the runtimes go on
        $cases["after $kind"] = [[$plain->enter($sum, [$id, 1]), $limited->enter($sum, [$id, 2])], [$id + 1, $id + 2]];
    }

    $wrong = 0;
    foreach ($cases as $name => [$actual, $want]) {
        if ($actual !== $want) {
            $wrong++;
            echo sprintf("WRONG request %d (thread %d, %s) %s: got %s, expected %s\n", $id, $request['thread'],
                basename($_SERVER['SCRIPT_FILENAME'] ?? '?'), $name,
                str_replace("\n", ' ', var_export($actual, true)), str_replace("\n", ' ', var_export($want, true)));
        }
    }
    return [$wrong, $expected, $logged];
}
