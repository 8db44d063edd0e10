<?php
/* Differential fuzzing of brenvix\Runtime::enter() and run(). Every case is
 * a random closure (made with eval) and a random argument array; the closure
 * runs in a worker through enter() or run() and, unless they must refuse it,
 * here in the owner; the outcomes must agree after the owner's result has been put
 * through the crossing rule. Worker-only cases (exit, fatal errors, memory
 * exhaustion, the worker's globals) check "brenvix bailed out" and the job
 * after it.
 *
 *   php -d extension=brenvix.so fuzz.php [--seconds S] [--seed N] [--start I]
 *       [--seeds FILE] [--current FILE] [--case SEED] [--cases N] [--quiet]
 *       [--skip CLASS,...] [--max-memory MB] [--batch-cases N] [--stats] [--fresh]
 *
 * Cases are numbered from --start; a run ends after S seconds, N cases, or
 * when the owner's memory passes MB (eval() keeps every closure's code), and
 * its "batch next=I" line says where the next run goes on.
 *
 * Failure classes besides 'other': lone-refs, globals, recursive, and
 * clash-refs (a call the owner's compiler bound passes an argument by
 * reference where the worker's function of that name takes it by value,
 * or the other way round).
 *
 * --case replays one case (the seed printed with a failure) and prints its
 * source. The last line is "N cases, N failures"; the exit status is 1 when
 * any case failed. */

require __DIR__ . '/gen.php';

const FZ_BAIL = 'brenvix bailed out';
const FZ_BAD_ARGS = 'Closure, or Closure and args expected';
const FZ_UNUSABLE = 'brenvix unusable';
const FZ_REPORTED = 12;   // failures printed in full

/* E_USER_ERROR and E_RECOVERABLE_ERROR end a job in the worker; here they
 * are noted, so that the owner carries on. */
$GLOBALS['fz_fatal'] = false;
function fz_on_fatal(int $no, string $message): bool
{
    $GLOBALS['fz_fatal'] = true;
    return true;
}
set_error_handler('fz_on_fatal', E_USER_ERROR | E_RECOVERABLE_ERROR);

/* a fatal error of the owner itself: a fault of the fuzzer, told on stderr */
function fz_on_shutdown(): void
{
    $e = error_get_last();
    if ($e && ($e['type'] & (E_ERROR | E_CORE_ERROR | E_COMPILE_ERROR | E_PARSE))) {
        fwrite(STDERR, "[fuzz] owner fatal: {$e['message']} in {$e['file']}:{$e['line']}\n");
    }
}
register_shutdown_function('fz_on_shutdown');

/* --- callers of enter() ------------------------------------------------------
 * Only fz_enter_lexical binds names with use: the lexical check looks at the
 * function that calls enter(). */

function fz_enter($r, $f, $args)
{
    return $r->enter($f, $args);
}

function fz_enter_bare($r, $f)
{
    return $r->enter($f);
}

function fz_enter_lexical($r, $f, $args)
{
    $lx = 1;
    $ly = 2;
    $unused = function () use ($lx, $ly) { return $lx + $ly; };
    return $r->enter($f, $args);
}

/* run() refuses what enter() refuses, and value() gives what enter() gives */
function fz_run($r, $f, $args)
{
    return $r->run($f, $args)->value();
}

/* binds the same names, but enter() is called by an internal function
 * (call_user_func() would be compiled into a direct call) */
function fz_enter_indirect($r, $f, $args)
{
    $lx = 1;
    $ly = 2;
    $unused = function () use ($lx, $ly) { return $lx + $ly; };
    return array_map([$r, 'enter'], [$f], [$args])[0];
}

function fz_call(string $path, $r, $f, array $args): array
{
    try {
        switch ($path) {
            case 'bare': $v = fz_enter_bare($r, $f); break;
            case 'lexical': $v = fz_enter_lexical($r, $f, $args); break;
            case 'indirect': $v = fz_enter_indirect($r, $f, $args); break;
            case 'run': $v = fz_run($r, $f, $args); break;
            default: $v = fz_enter($r, $f, $args);
        }
        return ['value', $v];
    } catch (brenvix\Exception $e) {
        return ['brenvix', $e->getMessage()];
    } catch (Throwable $e) {
        return ['throw', get_class($e), $e->getMessage()];
    }
}

/* the closure of a case: eval'd here, where nothing is bound with use */
function fz_make(string $fz_source, array $fz_binds)
{
    foreach ($fz_binds as $fz_name => $fz_value) {
        $$fz_name = $fz_value;
    }
    unset($fz_name, $fz_value);
    return eval($fz_source);
}

function fz_build_args(string $fz_source): array
{
    return eval($fz_source);
}

/* --- values --------------------------------------------------------------- */

/* The keys of the elements of $a that are references a copy of $a keeps
 * (a reference that $a alone holds is copied as its value), as
 * ReflectionReference (7.4) tells. Elsewhere: a copy shares such a
 * reference with $a, so a write through the copy shows in $a. */
function fz_ref_keys(array $a): array
{
    $refs = [];
    if (FZ_PHP74) {
        foreach ($a as $k => $unused) {
            if (ReflectionReference::fromArrayElement($a, $k) !== null) {
                $refs[$k] = true;
            }
        }
        return $refs;
    }
    $copy = $a;
    $mark = new stdClass;
    foreach ($a as $k => $old) {
        $copy[$k] = $mark;
        if ($a[$k] === $mark) {
            $refs[$k] = true;
            $copy[$k] = $old;
        }
    }
    return $refs;
}

/* a closed resource: "resource (closed)" since 7.2, "unknown type" before */
function fz_is_resource($v): bool
{
    return is_resource($v) || in_array(gettype($v), ['resource (closed)', 'unknown type'], true);
}

/* What a value becomes when it crosses: arrays are rebuilt (so the next free
 * key follows the largest key), anything but null, bool, int, float, string
 * and array becomes its truth value. */
/* A table that holds itself (PHP makes one with `$a = &$b; $a['k'][] = $b;`):
 * generated values never nest this deep otherwise. --skip recursive leaves
 * such results unentered (a module before bd90d24 walks them for ever). */
final class FzRecursive extends Exception
{
}

const FZ_DEPTH = 256;

function fz_cross($v, int $depth = 0)
{
    if (is_array($v)) {
        if ($depth > FZ_DEPTH) {
            throw new FzRecursive();
        }
        $out = [];
        $refs = fz_ref_keys($v);
        foreach ($v as $k => $item) {
            $out[$k] = isset($refs[$k]) ? (bool) $item : fz_cross($item, $depth + 1);
        }
        return $out;
    }
    if ($v === null || is_scalar($v)) {
        return $v;
    }
    return (bool) $v;
}

/* Identical values: types, keys and their order; floats by their bits. */
function fz_same($a, $b): bool
{
    if (is_float($a) && is_float($b)) {
        return pack('e', $a) === pack('e', $b);
    }
    if (is_array($a) && is_array($b)) {
        if (count($a) !== count($b) || array_keys($a) !== array_keys($b)) {
            return false;
        }
        $refsA = fz_ref_keys($a);
        $refsB = fz_ref_keys($b);
        foreach ($a as $k => $v) {
            if (isset($refsA[$k]) !== isset($refsB[$k]) || !fz_same($v, $b[$k])) {
                return false;
            }
        }
        return true;
    }
    return $a === $b;
}

/* Does $actual differ from $expected only where it holds the truth value of
 * what $expected holds? */
function fz_truth_diff($expected, $actual): bool
{
    if (is_array($expected) && is_array($actual) && array_keys($expected) === array_keys($actual)) {
        foreach ($expected as $k => $v) {
            if (!fz_same($v, $actual[$k]) && !fz_truth_diff($v, $actual[$k])) {
                return false;
            }
        }
        return true;
    }
    return is_bool($actual) && !fz_same($expected, $actual) && $actual === (bool) $expected;
}

/* does a plain value hold anything that crossing would change? */
function fz_is_plain($v, int $depth = 0): bool
{
    if (is_array($v)) {
        if ($depth > FZ_DEPTH) {
            return false;
        }
        if (fz_ref_keys($v)) {
            return false;
        }
        foreach ($v as $k => $item) {
            if (!fz_is_plain($item, $depth + 1)) {
                return false;
            }
        }
        /* a copy's next free key follows its largest integer key */
        $ints = array_filter(array_keys($v), 'is_int');
        $max = $ints ? max($ints) : -1;
        if ($max < PHP_INT_MAX) {
            $probe = $v;
            $probe[] = 0;
            if (fz_last_key($probe) !== max($max + 1, 0)) {
                return false;
            }
        }
        return true;
    }
    return $v === null || is_scalar($v);
}

function fz_dump($v, int $depth = 0): string
{
    if (is_array($v)) {
        if ($depth > 8) {
            return '[...]';
        }
        $parts = [];
        $refs = fz_ref_keys($v);
        foreach ($v as $k => $item) {
            $parts[] = (is_int($k) ? $k : fz_str_lit($k)) . ' => ' . (isset($refs[$k]) ? '&' : '') . fz_dump($item, $depth + 1);
        }
        return '[' . implode(', ', $parts) . ']';
    }
    if (is_float($v)) {
        return fz_float_lit($v);
    }
    if (is_string($v)) {
        return strlen($v) > 300 ? fz_str_lit(substr($v, 0, 300)) . '...(' . strlen($v) . ' bytes)' : fz_str_lit($v);
    }
    if (is_object($v)) {
        return 'object(' . get_class($v) . ')';
    }
    if (fz_is_resource($v)) {
        return gettype($v);
    }
    return var_export($v, true);
}

function fz_dump_outcome(array $o): string
{
    switch ($o[0]) {
        case 'value': return 'value ' . fz_dump($o[1]);
        case 'brenvix': return 'brenvix\Exception "' . $o[1] . '"';
        case 'throw': return $o[1] . ' "' . $o[2] . '"';
        default: return implode(' ', $o);
    }
}

function fz_same_outcome(array $expected, array $actual): bool
{
    if ($expected[0] !== $actual[0]) {
        return false;
    }
    if ($expected[0] === 'value') {
        return fz_same($expected[1], $actual[1]);
    }
    return $expected === $actual;
}

/* --- predicted refusals ------------------------------------------------------ */

function fz_signature_refusal(array $sig): ?string
{
    $params = $sig['params'];
    if ($sig['variadic']) {
        $params[] = $sig['variadic'];
    }
    if ($sig['return']) {
        if ($sig['return']['class']) {
            return 'illegal type (object) returned by brenvix';
        }
        if ($sig['byref']) {
            return 'illegal variable (reference) returned by brenvix';
        }
    }
    foreach ($params as $i => $p) {
        if ($p['class']) {
            return 'illegal type (object) accepted by brenvix at argument ' . ($i + 1);
        }
        if ($p['ref']) {
            return 'illegal variable (reference) accepted by to brenvix at argument ' . ($i + 1);
        }
    }
    return null;
}

/* Every accepted value is numbered once, an array after what it holds;
 * a reference is a value and is not looked into. */
function fz_walk(array $a, int &$counter, int $depth = 0): ?string
{
    if ($depth > FZ_DEPTH) {
        throw new FzRecursive();
    }
    $refs = fz_ref_keys($a);
    foreach ($a as $k => $v) {
        if (isset($refs[$k])) {
            $counter++;
        } elseif (is_object($v)) {
            return 'object';
        } elseif (fz_is_resource($v)) {
            return 'resource';
        } elseif (is_array($v)) {
            $found = fz_walk($v, $counter, $depth + 1);
            if ($found !== null) {
                return $found;
            }
            $counter++;
        } else {
            $counter++;
        }
    }
    return null;
}

function fz_args_refusal(array $args): ?string
{
    $counter = 1;
    $found = fz_walk($args, $counter);
    return $found === null ? null : "illegal variable ($found) passed to brenvix at argument $counter";
}

function fz_code_refusal(array $code, bool $lexicalCaller): ?string
{
    $lexical = 'illegal instruction (lexical) in entry point';
    if ($lexicalCaller) {
        foreach ($code['sig']['uses'] as $u) {
            if (in_array($u['name'], FZ_LEXICAL, true)) {
                return $lexical;
            }
        }
    }
    foreach ($code['events'] as $event) {
        if ($event['what'] === 'lexical') {
            if ($lexicalCaller) {
                return $lexical;
            }
            continue;
        }
        return "illegal instruction ({$event['what']}) on line {$event['line']} of entry point";
    }
    return null;
}

/* --- the owner's run ------------------------------------------------------------ */

function fz_local(Closure $f, array $args, bool $bare, ?Closure &$twin = null): array
{
    $GLOBALS['fz_fatal'] = false;
    $g = $twin ?? clone $f;   // the statics the worker gets; $f keeps its own
    $twin = null;             // $g alone holds it, as the worker its copy
    try {
        $v = $bare ? $g() : $g(...array_values($args));
        /* the worker frees its copy of the closure before the result
         * crosses: a reference the result shares with a static or a use
         * variable is then held by the result alone */
        $g = null;
        $out = ['value', fz_cross($v)];
    } catch (FzRecursive $t) {
        /* a copy cuts an array where it holds itself, with null, as
         * serialize() does (a closure in it cannot be serialized) */
        try {
            $out = ['value', fz_cross(unserialize(serialize($v))), 'cut'];
        } catch (Throwable $t) {
            $out = ['recursive'];
        }
    } catch (Throwable $t) {
        $out = ['brenvix', FZ_BAIL];
        if (isset($GLOBALS['fz_stats'])) {
            $why = get_class($t) . ': ' . preg_replace('/\d+/', 'N', substr($t->getMessage(), 0, 50));
            $GLOBALS['fz_stats'][$why] = ($GLOBALS['fz_stats'][$why] ?? 0) + 1;
        }
    }
    if ($GLOBALS['fz_fatal']) {
        $out = ['brenvix', FZ_BAIL];
    }
    $GLOBALS['fz_fatal'] = false;
    return $out;
}

function fz_statics_plain(Closure $f): bool
{
    foreach ((new ReflectionFunction($f))->getStaticVariables() as $v) {
        if (!fz_is_plain($v)) {
            return false;
        }
    }
    return true;
}

/* --- runtimes ------------------------------------------------------------------- */

final class FzPool
{
    const CONFIGS = [
        [],
        ['display_errors' => '0', 'log_errors' => '0'],
        ['memory_limit' => '16M', 'display_errors' => 0, 'disable_functions' => 'str_rot13'],
        ['memory_limit' => '64M', 'error_reporting' => E_ALL, 'disable_classes' => 'SplStack'],
        ['memory_limit' => '8M', 'display_errors' => '0', 'log_errors' => 0],
    ];
    const SLOTS = 4;

    /** slot => ['rt' => Runtime, 'config' => array, 'id' => int] */
    public $slots = [];
    public $made = 0;
    public $dropped = 0;
    public $closed = 0;

    public function get(int $slot): array
    {
        if (!isset($this->slots[$slot])) {
            $this->slots[$slot] = $this->make($slot === 0 ? 0 : fz_rand(0, count(self::CONFIGS) - 1));
        }
        return $this->slots[$slot];
    }

    public function make(int $config): array
    {
        $this->made++;
        return ['rt' => new brenvix\Runtime(self::CONFIGS[$config]), 'config' => self::CONFIGS[$config], 'id' => $this->made];
    }

    /* freed without close() */
    public function drop(int $slot): void
    {
        if (isset($this->slots[$slot])) {
            $this->dropped++;
            unset($this->slots[$slot]);
        }
    }

    public static function memoryLimit(array $slot): string
    {
        return (string) ($slot['config']['memory_limit'] ?? ini_get('memory_limit'));
    }

    public static function describe(array $slot): string
    {
        return "runtime #{$slot['id']} " . fz_dump($slot['config']);
    }
}

/* --- cases -------------------------------------------------------------------- */

final class FzRun
{
    public $pool;
    public $cases = 0;
    public $failures = 0;
    public $outcomes = ['value' => 0, 'bailout' => 0, 'refused' => 0, 'other' => 0];
    public $kinds = [];
    public $warm = 0;
    public $warmDiscarded = 0;
    public $memorySkips = 0;
    /** results that hold themselves, with no cut predicted (before 7.4) */
    public $uncut = 0;
    public $valgrind;
    public $quiet = false;
    public $current = null;
    public $seedLabel = '';
    public $printSource = false;
    public $loneRefRate = 3;
    /** failure classes not to report: 'lone-refs', 'globals' */
    public $skip = [];
    public $skipped = 0;
    /** failures by class */
    public $classes = [];

    public function __construct()
    {
        $this->pool = new FzPool();
        $this->valgrind = getenv('USE_ZEND_ALLOC') === '0';
    }

    public function run(int $caseSeed, string $label): void
    {
        mt_srand($caseSeed);
        /* the adversarial kinds by a draw of their own, so that the kinds of
         * other seeds stay as they were */
        if (crc32("adv/$caseSeed") % 100 >= 88) {
            $kind = fz_weighted([
                'clash' => 3, 'copy_memory' => $this->valgrind ? 0 : 3, 'exit_dtor' => 3, 'shared' => 4,
                'disabled_ops' => 2, 'weakref' => FZ_PHP74 ? 2 : 0,
            ]);
        } else {
            $kind = fz_weighted([
                'closure' => 82, 'exit' => 5, 'memory' => $this->valgrind ? 0 : 2, 'globals' => 2, 'disabled' => 1,
                'nested' => 1, 'bad_args' => 2, 'internal' => 1, 'named' => 1, 'lifecycle' => 3,
            ]);
        }
        $this->cases++;
        $this->kinds[$kind] = ($this->kinds[$kind] ?? 0) + 1;
        $ctx = ['seed' => $caseSeed, 'label' => $label, 'kind' => $kind];
        $method = 'case' . str_replace('_', '', ucwords($kind, '_'));
        $this->$method($ctx);
    }

    private function note(array $ctx, string $text): void
    {
        if ($this->current !== null) {
            file_put_contents($this->current, "case {$ctx['label']} seed {$ctx['seed']} kind {$ctx['kind']}\n$text\n");
        }
        if ($this->printSource) {
            echo $text, "\n";
        }
    }

    private function fail(array $ctx, string $what, array $details, string $class = 'other'): void
    {
        if (in_array($class, $this->skip, true)) {
            $this->skipped++;
            return;
        }
        $this->failures++;
        $this->classes[$class] = ($this->classes[$class] ?? 0) + 1;
        $what .= $class === 'other' ? '' : " [$class]";
        if ($this->failures > FZ_REPORTED && !$this->printSource) {
            echo "FAILURE {$this->failures}: case {$ctx['label']} seed {$ctx['seed']} ({$ctx['kind']}): $what\n";
            if ($class === 'other') {
                foreach (['caller', 'runtime', 'expected', 'actual'] as $name) {
                    if (isset($details[$name])) {
                        echo "    $name: ", substr(rtrim((string) $details[$name]), 0, 400), "\n";
                    }
                }
            }
            return;
        }
        echo "\n=== FAILURE {$this->failures}: case {$ctx['label']}, seed {$ctx['seed']}, kind {$ctx['kind']}: $what\n";
        foreach ($details as $name => $text) {
            echo "--- $name\n", rtrim((string) $text), "\n";
        }
        echo "--- replay: scripts/fuzz.sh --case {$ctx['seed']}\n\n";
    }

    private function count(array $outcome, bool $refusalExpected = false): void
    {
        if ($outcome[0] === 'value') {
            $this->outcomes['value']++;
        } elseif ($outcome === ['brenvix', FZ_BAIL]) {
            $this->outcomes['bailout']++;
        } elseif ($refusalExpected && $outcome[0] === 'throw') {
            $this->outcomes['refused']++;
        } else {
            $this->outcomes['other']++;
        }
    }

    /* a job after a bailout or a refusal: the runtime must still work */
    private function checkJob(array $ctx, array $slot, string $after): void
    {
        $x = fz_rand(-1000, 1000);
        $job = function ($x) { return [$x, strrev('abc'), ini_get('memory_limit'), ini_get('display_errors')]; };
        $got = fz_call('plain', $slot['rt'], $job, [$x]);
        $display = isset($slot['config']['display_errors']) ? (string) $slot['config']['display_errors'] : ini_get('display_errors');
        $want = ['value', [$x, 'cba', FzPool::memoryLimit($slot), $display]];
        if (!fz_same_outcome($want, $got)) {
            $this->fail($ctx, "the job after $after went wrong", [
                'runtime' => FzPool::describe($slot), 'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($got),
            ]);
        }
    }

    private function slot(): array
    {
        return [$i = fz_rand(0, FzPool::SLOTS - 1), $this->pool->get($i)];
    }

    /* A random closure and arguments, in a worker and here. */
    private function caseClosure(array $ctx): void
    {
        $forbidden = fz_chance(25) ? fz_rand(5, 30) : 0;
        /* references that only their element holds: PHP treats them as values */
        $loneRefs = fz_chance($this->loneRefRate);
        $gen = new FzClosureGen($forbidden, $loneRefs);
        $code = $gen->generate();
        $refRate = $loneRefs ? 30 : (fz_chance(12) ? 12 : 0);
        $types = array_map(function ($p) { return $p['type']; },
            array_merge($code['sig']['params'], $code['sig']['variadic'] ? [$code['sig']['variadic']] : []));
        $params = count($code['sig']['params']);
        $count = fz_chance(80) ? $params + fz_rand(0, 2) : fz_rand(0, $params + 2);
        $argsSource = (new FzArgsGen(fz_chance(8) ? 4 : 0, $refRate, $loneRefs))->generate($count, $types);
        $GLOBALS['fz_keep'] = [];
        $lexicalNames = $gen->usesLexical || array_filter($code['events'], function ($e) { return $e['what'] === 'lexical'; });
        $path = fz_weighted(['plain' => 60, 'bare' => 8, 'lexical' => $lexicalNames ? 30 : 10, 'indirect' => 10, 'run' => 20]);
        $warmups = $code['statics'] && fz_chance(40) ? fz_rand(1, 2) : 0;
        [$slotIndex, $slot] = $this->slot();
        $second = fz_chance(20) ? $this->slot()[1] : null;

        $details = [
            'closure' => $code['src'],
            'use values' => $code['binds'] ? fz_dump($code['binds']) : '(none)',
            'arguments (function body)' => $argsSource,
            'caller' => $path . ($warmups ? ", after $warmups run(s) here" : '') . ($loneRefs ? ', lone references' : ''),
            'runtime' => FzPool::describe($slot),
        ];
        $this->note($ctx, implode("\n", array_map(function ($k, $v) { return "--- $k\n$v"; }, array_keys($details), $details)));

        try {
            $binds = fz_cross($code['binds']);
            $f = fz_make($code['src'], $binds);
            $args = fz_build_args($argsSource);
        } catch (Throwable $t) {
            $this->fail($ctx, 'the generated code does not compile: ' . get_class($t) . ': ' . $t->getMessage(), $details);
            return;
        }
        $bare = $path === 'bare';
        if ($bare) {
            $args = [];
        }

        $refusal = fz_signature_refusal($code['sig'])
            ?? ($bare ? null : fz_args_refusal($args))
            ?? fz_code_refusal($code, $path === 'lexical');
        if ($refusal !== null) {
            $expected = ['throw', 'Error', $refusal];
        } else {
            /* 8.3 and 8.4 crash on a clone of a closure whose static set by
             * its initializer at run time is set (the clone holds the value,
             * where the engine takes it for a reference): the local run
             * takes a twin made and run alike instead */
            $twin = $warmups && PHP_VERSION_ID >= 80300 ? fz_make($code['src'], $binds) : null;
            if ($warmups) {
                /* runs of $f itself, which change its statics */
                for ($i = 0; $i < $warmups; $i++) {
                    foreach ($twin ? [$f, $twin] : [$f] as $run) {
                        try {
                            $bare ? $run() : $run(...array_values(fz_cross($args)));
                        } catch (Throwable $t) {
                        }
                        $GLOBALS['fz_fatal'] = false;
                    }
                    unset($run);
                }
                $this->warm++;
                if (!fz_statics_plain($f)) {
                    /* statics holding what would cross changed: start afresh */
                    $this->warmDiscarded++;
                    $f = fz_make($code['src'], $binds);
                    $twin = null;
                    $details['caller'] = $path . ' (its runs here were discarded)';
                }
            }
            $expected = fz_local($f, fz_cross($args), $bare, $twin);
        }

        $recursive = $expected === ['recursive'] || ($expected[2] ?? null) === 'cut';
        if ($recursive && in_array('recursive', $this->skip, true)) {
            /* a module that walks such an array for ever: not entered */
            $this->skipped++;
            return;
        }
        if ($expected === ['recursive']) {
            $details['expected'] = 'the job returns an array that holds itself, and a closure (not entered)';
            $this->fail($ctx, 'a result that holds itself', $details, 'recursive');
            return;
        }
        $actual = fz_call($path, $slot['rt'], $f, $args);
        $this->count($actual, $refusal !== null);
        if (($expected[2] ?? null) === 'cut' && !FZ_PHP74 && $actual[0] === 'value') {
            /* serialize() of 7.1 cuts such an array a level or more deeper
             * than a copy does, so it predicts no cut here: the result is
             * only checked below to hold no reference */
            $expected = $actual;
            $this->uncut++;
        }
        if (isset($GLOBALS['fz_stats']) && $actual[0] === 'throw') {
            $why = 'refused: ' . preg_replace('/\d+/', 'N', $actual[2]);
            $GLOBALS['fz_stats'][$why] = ($GLOBALS['fz_stats'][$why] ?? 0) + 1;
        }
        $details['expected'] = fz_dump_outcome($expected);
        $details['actual'] = fz_dump_outcome($actual);
        if (!fz_same_outcome($expected, $actual)) {
            if ($expected[0] === 'value' && $actual === ['brenvix', FZ_BAIL] && $this->memoryBound($f, $args, $path, $expected)) {
                return;
            }
            /* a reference that one element alone holds is a plain value to PHP
             * code but crosses as a truth value: where the results differ only
             * by such values, that is the likely cause */
            $lone = $loneRefs || ($expected[0] === 'value' && $actual[0] === 'value' && fz_truth_diff($expected[1], $actual[1]));
            $this->fail($ctx, ($path === 'run' ? 'run()' : 'enter()') . ' differs from the run here', $details, $lone ? 'lone-refs' : ($recursive ? 'recursive' : 'other'));
        } elseif ($actual[0] === 'value' && !fz_is_plain($actual[1])) {
            $this->fail($ctx, 'the result holds a reference', $details);
        }
        if ($second) {
            /* the worker copies the closure's statics; it never writes them back */
            $again = fz_call($path, $second['rt'], $f, $args);
            if (!fz_same_outcome($actual, $again)) {
                $details['second runtime'] = FzPool::describe($second);
                $details['second'] = fz_dump_outcome($again);
                $this->fail($ctx, 'a second enter() of the same closure differs', $details);
            }
        }
        if ($actual[0] !== 'value' || fz_chance(5)) {
            $this->checkJob($ctx, $slot, $actual[0] === 'value' ? 'a job' : 'a bailout or refusal');
        }
        $this->lifecycleStep($slotIndex);
    }

    /* A bailout on a runtime with a small memory limit that a large one
     * does not have is the worker's limit, not a difference. */
    private function memoryBound(Closure $f, array $args, string $path, array $expected): bool
    {
        $big = $this->pool->make(1);
        $again = fz_call($path, $big['rt'], $f, $args);
        $big['rt']->close();
        if (fz_same_outcome($expected, $again)) {
            $this->memorySkips++;
            return true;
        }
        return false;
    }

    /* now and then a runtime is dropped without close(), or closed */
    private function lifecycleStep(int $slot): void
    {
        if (fz_chance(2)) {
            $this->pool->drop($slot);
        } elseif (fz_chance(1) && isset($this->pool->slots[$slot])) {
            $this->pool->slots[$slot]['rt']->close();
            $this->pool->closed++;
            unset($this->pool->slots[$slot]);
        }
    }

    /* exit, die or a fatal error after some statements: always a bailout */
    private function caseExit(array $ctx): void
    {
        $gen = new FzClosureGen(0);
        $code = $gen->generate(true);
        [, $slot] = $this->slot();
        $this->note($ctx, "--- closure\n{$code['src']}");
        try {
            $f = fz_make($code['src'], fz_cross($code['binds']));
        } catch (Throwable $t) {
            $this->fail($ctx, 'the generated code does not compile: ' . $t->getMessage(), ['closure' => $code['src']]);
            return;
        }
        $args = [];
        foreach ($code['sig']['params'] as $p) {
            $args[] = fz_pure_value(1);
        }
        $refusal = fz_signature_refusal($code['sig']) ?? fz_code_refusal($code, false);
        $expected = $refusal ? ['throw', 'Error', $refusal] : ['brenvix', FZ_BAIL];
        $actual = fz_call('plain', $slot['rt'], $f, $args);
        $this->count($actual, $refusal !== null);
        if (!fz_same_outcome($expected, $actual)) {
            $this->fail($ctx, 'a job that exits does not bail out', [
                'closure' => $code['src'], 'arguments' => fz_dump($args), 'runtime' => FzPool::describe($slot),
                'expected' => fz_dump_outcome($expected), 'actual' => fz_dump_outcome($actual),
            ]);
        }
        $this->checkJob($ctx, $slot, 'exit');
    }

    private function caseMemory(array $ctx): void
    {
        /* a runtime with a small limit: a short-lived one, or one in the pool */
        $fresh = fz_chance(30);
        $slot = $this->pool->make(fz_pick([2, 4]));
        if (!$fresh) {
            $this->pool->slots[fz_rand(0, FzPool::SLOTS - 1)] = $slot;
        }
        $hogs = [
            'append' => function () { $a = []; while (true) { $a[] = str_repeat('x', 1024); } },
            'one block' => function () { return strlen(str_repeat('x', 64 << 20)); },
            'doubling' => function ($s) { for (;;) { $s .= $s; } },
            'range' => function () { return count(range(1, 10000000)); },
            'in a try' => function () { try { $a = array_fill(0, 5000000, 1); } catch (\Throwable $e) { return 'caught'; } finally { $v = 1; } },
        ];
        $name = fz_pick(array_keys($hogs));
        $this->note($ctx, "--- memory hog: $name on " . FzPool::describe($slot));
        $actual = fz_call('plain', $slot['rt'], $hogs[$name], ['seed']);
        $this->count($actual);
        if (!fz_same_outcome(['brenvix', FZ_BAIL], $actual)) {
            $this->fail($ctx, "memory exhaustion ($name) does not bail out", [
                'runtime' => FzPool::describe($slot), 'actual' => fz_dump_outcome($actual),
            ]);
        }
        $this->checkJob($ctx, $slot, 'memory exhaustion');
        if ($fresh) {
            unset($slot);   // dropped without close()
        }
    }

    /* the worker's globals last from job to job until a bailout */
    private function caseGlobals(array $ctx): void
    {
        [$i, $slot] = $this->slot();
        $this->pool->slots[$i] = $slot = $this->pool->make(1);   // no earlier job's globals
        $token = 'token' . fz_rand(0, 1 << 30);
        $this->note($ctx, "--- globals on " . FzPool::describe($slot) . " token $token");
        $r = $slot['rt'];
        $steps = [
            ['set', function ($t) { global $fz_mark; $fz_mark = $t; return 1; }, [$token], ['value', 1]],
            ['read', function () { global $fz_mark; return $fz_mark; }, [], ['value', $token]],
            /* auto globals that the engine makes when code naming them is compiled */
            ['$GLOBALS', function () {
                return [gettype($GLOBALS), $GLOBALS['fz_mark'] ?? null, isset($_SERVER), isset($_ENV), isset($_REQUEST)];
            }, [], ['value', ['array', $token, true, true, true]]],
            ['bail out', function () { global $fz_mark; $fz_mark = 'changed'; throw new \Exception('x'); }, [], ['brenvix', FZ_BAIL]],
            ['read after', function () { global $fz_mark; return $fz_mark; }, [], ['value', null]],
        ];
        foreach ($steps as [$name, $job, $args, $want]) {
            $got = fz_call('plain', $r, $job, $args);
            if (!fz_same_outcome($want, $got)) {
                $this->fail($ctx, "worker globals, step '$name'", [
                    'runtime' => FzPool::describe($slot), 'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($got),
                ], $name === '$GLOBALS' ? 'globals' : 'other');
                if ($name !== '$GLOBALS') {
                    return;
                }
            }
        }
    }

    private function caseDisabled(array $ctx): void
    {
        [, $slot] = $this->slot();
        $disabled = strpos($slot['config']['disable_functions'] ?? '', 'str_rot13') !== false;
        /* the name is an argument: opcache's optimizer decides
         * function_exists() of a literal name where the closure is compiled */
        $job = function ($s, $name) { return [str_rot13($s), function_exists($name), strrev($s)]; };
        $this->note($ctx, '--- disabled function on ' . FzPool::describe($slot));
        /* PHP 7.4's function_exists() is false for a disabled function */
        $want = ['value', $disabled ? [null, false, 'cba'] : ['nop', true, 'cba']];
        if ($disabled && PHP_VERSION_ID >= 80000) {
            /* 8.0 removes it: the call throws, which ends the job */
            $want = ['brenvix', FZ_BAIL];
        }
        $got = fz_call('plain', $slot['rt'], $job, ['abc', 'str_rot13']);
        if (!fz_same_outcome($want, $got)) {
            $this->fail($ctx, 'disable_functions', [
                'runtime' => FzPool::describe($slot), 'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($got),
            ]);
        }
    }

    private function caseNested(array $ctx): void
    {
        [, $slot] = $this->slot();
        $this->note($ctx, '--- a runtime made inside a job on ' . FzPool::describe($slot));
        $job = function () {
            try {
                $r = new \brenvix\Runtime();
                return 'made';
            } catch (\Throwable $e) {
                return [get_class($e), $e->getMessage()];
            }
        };
        $want = ['value', ['brenvix\Exception', 'brenvixes cannot create brenvixes']];
        $got = fz_call('plain', $slot['rt'], $job, []);
        if (!fz_same_outcome($want, $got)) {
            $this->fail($ctx, 'a runtime made in a job', ['expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($got)]);
        }
        $uncaught = fz_call('plain', $slot['rt'], function () { return new \brenvix\Runtime(); }, []);
        if (!fz_same_outcome(['brenvix', FZ_BAIL], $uncaught)) {
            $this->fail($ctx, 'an uncaught runtime refusal in a job', ['actual' => fz_dump_outcome($uncaught)]);
        }
        $this->checkJob($ctx, $slot, 'a nested runtime');
    }

    private function caseBadArgs(array $ctx): void
    {
        [, $slot] = $this->slot();
        $r = $slot['rt'];
        $ok = function () { return 1; };
        $calls = [
            'no arguments' => function () use ($r) { return $r->enter(); },
            'a string' => function () use ($r) { return $r->enter('strlen'); },
            'an array callable' => function () use ($r) { return $r->enter([$r, 'close']); },
            'args not an array' => function () use ($r, $ok) { return $r->enter($ok, 'x'); },
            'three arguments' => function () use ($r, $ok) { return $r->enter($ok, [], 3); },
            'null' => function () use ($r) { return $r->enter(null); },
            'an object' => function () use ($r) { return $r->enter(new ArrayObject([])); },
            'args null' => function () use ($r, $ok) { return $r->enter($ok, null); },
        ];
        $name = fz_pick(array_keys($calls));
        $this->note($ctx, "--- bad arguments: $name");
        try {
            $got = ['value', $calls[$name]()];
        } catch (brenvix\Exception $e) {
            $got = ['brenvix', $e->getMessage()];
        } catch (Throwable $e) {
            $got = ['throw', get_class($e), $e->getMessage()];
        }
        if (!fz_same_outcome(['brenvix', FZ_BAD_ARGS], $got)) {
            $this->fail($ctx, "bad enter() arguments ($name)", ['actual' => fz_dump_outcome($got)]);
        }
        $this->checkJob($ctx, $slot, 'bad arguments');
    }

    private function caseInternal(array $ctx): void
    {
        [, $slot] = $this->slot();
        $f = Closure::fromCallable(fz_pick(['strlen', 'array_sum', 'str_repeat', 'max']));
        $this->note($ctx, '--- an internal function');
        $got = fz_call(fz_pick(['plain', 'lexical', 'indirect']), $slot['rt'], $f, [new stdClass]);
        $want = ['throw', 'Error', 'illegal entry point (internal function) passed to brenvix'];
        if (!fz_same_outcome($want, $got)) {
            $this->fail($ctx, 'an internal function as entry point', ['actual' => fz_dump_outcome($got)]);
        }
    }

    /* a named user function: its statics as they are now */
    private function caseNamed(array $ctx): void
    {
        [, $slot] = $this->slot();
        for ($i = fz_rand(0, 3); $i > 0; $i--) {
            fz_named_job();
        }
        $f = Closure::fromCallable('fz_named_job');
        $args = [fz_pure_value(2), fz_rand(0, 9), fz_rand_string()];
        $this->note($ctx, '--- fz_named_job with ' . fz_dump($args));
        $how = fz_pick(['plain', 'lexical']);
        if (PHP_VERSION_ID >= 80100) {
            /* 8.1's closure of a named function shares the function's
             * statics, also when cloned: the local run comes after the
             * worker's copy of them */
            $got = fz_call($how, $slot['rt'], $f, $args);
            $want = fz_local($f, $args, false);
        } else {
            $want = fz_local($f, $args, false);
            $got = fz_call($how, $slot['rt'], $f, $args);
        }
        if (!fz_same_outcome($want, $got)) {
            $this->fail($ctx, 'a named function as entry point', [
                'arguments' => fz_dump($args), 'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($got),
            ]);
        }
    }

    private function caseLifecycle(array $ctx): void
    {
        $i = fz_rand(0, FzPool::SLOTS - 1);
        $this->note($ctx, "--- lifecycle of slot $i");
        switch (fz_rand(0, 3)) {
            case 0:
                $slot = $this->pool->get($i);
                $slot['rt']->close();
                $this->pool->closed++;
                unset($this->pool->slots[$i]);
                foreach (['enter' => function () use ($slot) { return $slot['rt']->enter(function () { return 1; }); },
                          'close' => function () use ($slot) { return $slot['rt']->close(); }] as $what => $call) {
                    try {
                        $call();
                        $got = ['value'];
                    } catch (brenvix\Exception $e) {
                        $got = ['brenvix', $e->getMessage()];
                    }
                    if ($got !== ['brenvix', FZ_UNUSABLE]) {
                        $this->fail($ctx, "$what after close()", ['actual' => fz_dump_outcome($got)]);
                    }
                }
                break;
            case 1:
                $this->pool->drop($i);
                $this->checkJob($ctx, $this->pool->get($i), 'a new runtime');
                break;
            case 2:
                try {
                    new brenvix\Runtime(fz_pick([1, 'memory_limit', null, 1.5]));
                    $got = ['value'];
                } catch (brenvix\Exception $e) {
                    $got = ['brenvix', $e->getMessage()];
                }
                if ($got !== ['brenvix', 'optional configuration array expected']) {
                    $this->fail($ctx, 'a bad configuration', ['actual' => fz_dump_outcome($got)]);
                }
                break;
            default:
                /* a short-lived runtime, used once and dropped */
                $slot = $this->pool->make(fz_rand(0, count(FzPool::CONFIGS) - 1));
                $this->checkJob($ctx, $slot, 'nothing');
                if (fz_chance(50)) {
                    $slot['rt']->close();
                }
                unset($slot);
        }
    }

    /* --- adversarial kinds ------------------------------------------------ */

    /* The owner's function NAME is bound in the job's code; the worker's
     * NAME, defined by an earlier job, is the one that runs: the job must
     * give what it gives calling the worker's definition here. */
    private function caseClash(array $ctx): void
    {
        static $n = 0;
        $id = $ctx['seed'] . '_' . ++$n;
        $name = "fz_clash_$id";
        $src = fz_clash_sources($name, "fz_gone_$id");
        [, $slot] = $this->slot();
        $worker = str_replace('@F@', $name, $src['worker']);
        $viaFile = fz_chance(30);
        $details = [
            'runtime' => FzPool::describe($slot) . ($viaFile ? ', defined by include' : ', defined by eval'),
            'owner' => $src['owner'], 'worker' => fz_clip($worker), 'job' => $src['job'],
        ];
        $this->note($ctx, "--- name clash\n" . fz_details($details));
        try {
            eval($src['owner']);
            eval(str_replace('@F@', "fz_wclash_$id", $src['worker']));
            $job = fz_make($src['job'], []);
            $plain = fz_make(str_replace(["$name(", "fz_gone_$id("], ["fz_wclash_$id(", "fz_none_$id("], $src['job']), []);
        } catch (Throwable $t) {
            $this->fail($ctx, 'the generated code does not compile: ' . $t->getMessage(), $details);
            return;
        }
        $file = null;
        if ($viaFile) {
            $file = tempnam(sys_get_temp_dir(), 'fz-clash-');
            file_put_contents($file, "<?php\n$worker");
            $got = fz_call('plain', $slot['rt'], function ($f) { require $f; return 1; }, [$file]);
            unlink($file);
        } else {
            $got = fz_call('plain', $slot['rt'], function ($s) { eval($s); return 1; }, [$worker]);
        }
        if (!fz_same_outcome(['value', 1], $got)) {
            $this->fail($ctx, "the worker's function was not defined", $details + ['actual' => fz_dump_outcome($got)]);
            return;
        }
        $args = [fz_pure_value(1), fz_pure_value(1)];
        $want = fz_local($plain, $args, false);
        $actual = fz_call(fz_pick(['plain', 'lexical']), $slot['rt'], $job, $args);
        $this->count($actual);
        if (!fz_same_outcome($want, $actual)) {
            $this->fail($ctx, "a call bound to the owner's function does not run the worker's", $details + [
                'arguments' => fz_dump($args), 'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($actual),
            ], $src['mixed'] ? 'clash-refs' : 'other');
        }
    }

    /* Values too large for the worker's memory limit at each step that
     * copies them in, and a result too large for the owner's: the job
     * bails out, the runtime works on, the owner's values are as before. */
    private function caseCopyMemory(array $ctx): void
    {
        $step = fz_pick(['argument', 'nested argument', 'bound', 'static', 'initialiser', 'result']);
        $value = fz_big_value();
        /* 8.x refuses a limit under what the request holds: 1 is 2M on 7.x */
        $limit = fz_pick(['1', '2M']);
        $limit = PHP_VERSION_ID >= 80000 ? '2M' : $limit;
        $config = $step === 'result' ? ['display_errors' => '0'] : ['memory_limit' => $limit, 'display_errors' => '0'];
        $slot = ['rt' => new brenvix\Runtime($config), 'config' => $config, 'id' => 0];
        $count = function ($d) { return is_array($d) ? count($d) : strlen($d); };
        $args = [];
        switch ($step) {
            case 'argument': $job = $count; $args = [$value]; break;
            case 'nested argument':
                $job = function ($a, $b) { return count($b, COUNT_RECURSIVE); };
                $args = [1, ['deep' => [$value, 'x'], 'again' => $value]];
                break;
            case 'bound': $job = fz_bound_job($value); break;
            case 'static': $job = fz_static_job($value); break;
            case 'initialiser': $job = fz_initialiser_job(); break;
            default:
                $job = fz_pick([
                    function ($v) { return str_repeat('q', 24 << 20); },
                    function ($v) { return array_fill(0, 1 << 20, 'element'); },
                    function ($v) { $a = range(1, 300000); return [$a, $v, $a]; },
                ]);
                $args = [$value];
        }
        $this->note($ctx, "--- memory exhausted copying: $step, value " . fz_dump($value) . ' on ' . FzPool::describe($slot));
        $before = fz_snapshot($value);
        if ($step === 'result') {
            $old = ini_get('memory_limit');
            ini_set('memory_limit', (string) (memory_get_usage(true) + (4 << 20)));
            try {
                $actual = fz_call('plain', $slot['rt'], $job, $args);
            } finally {
                ini_set('memory_limit', $old);
            }
        } else {
            $actual = fz_call('plain', $slot['rt'], $job, $args);
        }
        $this->count($actual);
        $details = ['step' => $step, 'runtime' => FzPool::describe($slot), 'value' => fz_dump($value), 'actual' => fz_dump_outcome($actual)];
        if (!fz_same_outcome(['brenvix', FZ_BAIL], $actual)) {
            $this->fail($ctx, "a copy that exhausts memory ($step) does not bail out", $details);
        }
        $after = fz_snapshot($value);
        if ($before !== $after) {
            $this->fail($ctx, "the owner's value changed after a failed copy ($step)", $details + ['before' => $before, 'after' => $after]);
        }
        $this->checkJob($ctx, $slot, "a copy that exhausted memory ($step)");
        if ($step !== 'result') {
            /* the same job where it fits */
            $want = ['value', $step === 'initialiser' ? 3 << 20 : $job(...$args)];
            $big = $this->pool->make(1);
            $again = fz_call('plain', $big['rt'], $job, $args);
            if (!fz_same_outcome($want, $again)) {
                $this->fail($ctx, "the job that exhausted memory ($step) fails where it fits", $details + [
                    'expected' => fz_dump_outcome($want), 'again' => fz_dump_outcome($again),
                ]);
            }
            $big['rt']->close();
        }
        if (fz_chance(50)) {
            $slot['rt']->close();
        }
    }

    /* Objects whose destructors exit, made by the job in its result, a
     * local, a static, a bound variable or a parameter: the job bails out
     * and the worker's request is opened anew. */
    private function caseExitDtor(array $ctx): void
    {
        static $n = 0;
        $class = 'FzExits' . $ctx['seed'] . '_' . ++$n;
        $how = fz_pick(['exit(3);', 'exit(0);', 'die();', 'trigger_error("destructor", E_USER_ERROR);']);
        $armed = fz_chance(80);
        $src = "class $class { public \$n; function __construct(\$n = 1) { \$this->n = \$n; } "
            . "function __destruct() { if (\$this->n) { $how } } }";
        [, $slot] = $this->slot();
        $u = null;
        $jobs = [
            'result' => function ($c, $n, $d) { return new $c($n); },
            'inside a result' => function ($c, $n, $d) { $v = new $c($n); for ($i = 0; $i < $d; $i++) { $v = [$i, $v, 'x']; } return $v; },
            'twice in a result' => function ($c, $n, $d) { $o = new $c($n); return [$o, [$d => $o]]; },
            'local' => function ($c, $n, $d) { $o = new $c($n); return 'local'; },
            'static' => function ($c, $n, $d) { static $o; $o = new $c($n); return 'static'; },
            'bound' => function ($c, $n, $d) use ($u) { $u = new $c($n); return 'bound'; },
            'bound by reference' => function ($c, $n, $d) use (&$u) { $u = new $c($n); return 'bound by reference'; },
            'parameter' => function ($c, $n, $d, $p = null) { $p = new $c($n); return 'parameter'; },
            'in a finally' => function ($c, $n, $d) { try { $o = new $c($n); return 'finally'; } finally { $o = null; } },
        ];
        $where = fz_pick(array_keys($jobs));
        $viaFile = fz_chance(70);
        $details = ['class' => $src, 'job' => $where, 'armed' => $armed ? 'yes' : 'no', 'runtime' => FzPool::describe($slot)];
        $this->note($ctx, "--- destructor that exits\n" . fz_details($details));
        if ($viaFile) {
            $file = tempnam(sys_get_temp_dir(), 'fz-class-');
            file_put_contents($file, "<?php\n$src\n");
            $got = fz_call('plain', $slot['rt'], function ($f, $c) { require $f; return class_exists($c, false); }, [$file, $class]);
            unlink($file);
        } else {
            $got = fz_call('plain', $slot['rt'], function ($s, $c) { eval($s); return class_exists($c, false); }, [$src, $class]);
        }
        if (!fz_same_outcome(['value', true], $got)) {
            $this->fail($ctx, 'the class was not defined in the worker', $details + ['actual' => fz_dump_outcome($got)]);
            return;
        }
        $args = [$class, $armed ? 1 : 0, fz_rand(0, 6)];
        if ($armed) {
            $want = ['brenvix', FZ_BAIL];
        } else {
            eval($src);   // never armed here
            $want = fz_local($jobs[$where], $args, false);
        }
        $actual = fz_call('plain', $slot['rt'], $jobs[$where], $args);
        $this->count($actual);
        if (!fz_same_outcome($want, $actual)) {
            $this->fail($ctx, "a job whose $where object's destructor " . ($armed ? 'exits' : 'returns'), $details + [
                'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($actual),
            ]);
        }
        $left = fz_call('plain', $slot['rt'], function ($c) { return class_exists($c, false); }, [$class]);
        if (!fz_same_outcome(['value', !$armed], $left)) {
            $this->fail($ctx, 'the worker request after the job ' . ($armed ? 'still has' : 'lost') . ' the class', $details + ['actual' => fz_dump_outcome($left)]);
        }
        $this->checkJob($ctx, $slot, "a destructor that exits ($where)");
    }

    /* Arrays placed many times at random depths (up to 2^30 places): the
     * copies keep the sharing and PHP's value semantics. */
    private function caseShared(array $ctx): void
    {
        $depth = fz_chance(50) ? fz_rand(1, 8) : fz_rand(9, 30);
        $program = fz_shared_program($depth);
        $leaf = fz_pure_value(2);
        $side = [fz_pure_value(1), 'side' => fz_pure_value(1)];
        $size = fz_shared_size($program, count($side, COUNT_RECURSIVE) + 1);
        $path = fz_shared_path($program);
        $mode = fz_pick(['result', 'argument', 'bound', 'both']);
        [, $slot] = $this->slot();
        $details = ['mode' => $mode, 'depth' => "$depth, $size places", 'program' => fz_dump($program),
            'leaf' => fz_dump($leaf), 'side' => fz_dump($side), 'write at' => fz_dump($path), 'runtime' => FzPool::describe($slot)];
        $this->note($ctx, "--- shared sub-arrays\n" . fz_details($details));
        $t = fz_shared_build($program, $leaf, $side);
        $write = function ($t, $path) {
            $c = $t;
            $p = &$c;
            foreach ($path as $k) {
                $p = &$p[$k];
            }
            $p = 'FZ';
            unset($p);
            return [$t, $c, $t];
        };
        switch ($mode) {
            case 'result':
                /* fz_shared_build, made in the worker, which has none of the fuzzer's functions */
                $actual = fz_call('plain', $slot['rt'], function ($program, $leaf, $side) {
                    $a = $leaf;
                    foreach ($program as $level) {
                        $n = [];
                        foreach ($level as [$k, $kind, $v]) {
                            $n[$k] = $kind === 'a' ? $a : ($kind === 's' ? $side : $v);
                        }
                        $a = $n;
                    }
                    return $a;
                }, [$program, $leaf, $side]);
                break;
            case 'bound': $actual = fz_call('plain', $slot['rt'], fz_shared_bound($t), [$path]); break;
            default: $actual = fz_call('plain', $slot['rt'], $write, [$t, $path]);
        }
        $this->count($actual);
        $details['actual'] = $actual[0] === 'value' ? '(a value)' : fz_dump_outcome($actual);
        if ($actual[0] !== 'value') {
            if ($slot['config']['memory_limit'] ?? false) {
                /* a small worker may not hold what a large one does */
                $this->memorySkips++;
                return;
            }
            $this->fail($ctx, 'a shared value does not cross', $details);
            return;
        }
        $problems = [];
        $got = $actual[1];
        if ($mode === 'result') {
            $problems[] = fz_shared_check($got, $program, $leaf, $side, 'result');
            if ($size <= 20000 && !fz_same(fz_cross($t), $got)) {
                $problems[] = 'the result differs from the value built here';
            }
            /* a write through a copy of the result changes that copy alone */
            $y = $got;
            fz_write_path($y, $path);
            $problems[] = fz_shared_check($got, $program, $leaf, $side, 'the result after a write into its copy');
            $problems[] = fz_shared_check_written($y, $program, $leaf, $side, $path, 'the written copy');
            fz_write_path($got, $path);
            $problems[] = fz_shared_check_written($got, $program, $leaf, $side, $path, 'the result written in place');
        } else {
            if (!is_array($got) || array_keys($got) !== [0, 1, 2]) {
                $problems[] = 'the result is not [$t, $c, $t]';
            } else {
                $problems[] = fz_shared_check($got[0], $program, $leaf, $side, 'the value as the job got it');
                $problems[] = fz_shared_check($got[2], $program, $leaf, $side, 'the value as the job got it, again');
                $problems[] = fz_shared_check_written($got[1], $program, $leaf, $side, $path, "the job's written copy");
                fz_write_path($got[0], $path);
                $problems[] = fz_shared_check($got[2], $program, $leaf, $side, 'the second place after a write into the first');
                $problems[] = fz_shared_check_written($got[0], $program, $leaf, $side, $path, 'the first place written here');
            }
        }
        $problems[] = fz_shared_check($t, $program, $leaf, $side, "the owner's value");
        $problems = array_values(array_filter($problems));
        if ($problems) {
            $this->fail($ctx, 'shared sub-arrays', $details + ['problems' => implode("\n", $problems)]);
        }
    }

    /* Functions the owner's compiler made instructions, disabled in the
     * worker: each warns and gives null as a plain request with that
     * setting does (run in a child process). */
    private function caseDisabledOps(array $ctx): void
    {
        $funcs = FZ_COMPILED;
        if (PHP_VERSION_ID >= 80000) {
            /* 8.0 compiles is_null($x) as $x === null, which a worker that
             * disables is_null still runs: a known difference */
            $funcs = array_values(array_diff($funcs, ['is_null']));
        }
        shuffle($funcs);
        $funcs = array_slice($funcs, 0, fz_rand(1, 5));
        if (fz_chance(30)) {
            $funcs[] = 'strrev';
        }
        $list = implode(',', $funcs);
        $src = fz_disabled_ops_job();
        $args = [fz_pick(['abc', '', 'x', '12', "a\0b"]), fz_pick([[1, 2], [], ['k' => 1, 0 => [2]], ['a']]), fz_pick([1, 0, -5, '3', null, 2.5])];
        $details = ['disable_functions' => $list, 'job' => $src, 'arguments' => fz_dump($args)];
        $this->note($ctx, "--- compiled calls of disabled functions\n" . fz_details($details));
        $f = fz_make($src, []);
        $want = fz_child_outcome($src, $args, $list);
        $rt = new brenvix\Runtime(['disable_functions' => $list, 'display_errors' => '0']);
        $actual = fz_call('plain', $rt, $f, $args);
        $rt->close();
        $this->count($actual);
        if (!fz_same_outcome($want, $actual)) {
            $this->fail($ctx, 'disabled functions in compiled calls', $details + [
                'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($actual),
            ]);
        }
    }

    /* WeakReference objects in results and arguments; runtimes reached
     * through one from a destructor. */
    private function caseWeakref(array $ctx): void
    {
        [, $slot] = $this->slot();
        $variant = fz_pick(['result', 'argument reference', 'argument', 'nested argument', 'reacher closed', 'reacher dropped', 'reacher alive']);
        $this->note($ctx, "--- WeakReference: $variant on " . FzPool::describe($slot));
        if (strpos($variant, 'reacher') === 0) {
            $GLOBALS['fz_reached'] = null;
            $rt = new brenvix\Runtime();
            $reacher = new FzReacher();
            $reacher->weak = WeakReference::create($rt);
            if ($variant === 'reacher closed') {
                $rt->close();
                $want = [FZ_UNUSABLE, FZ_UNUSABLE];
            } elseif ($variant === 'reacher dropped') {
                $rt = null;
                $want = 'gone';
            } else {
                $want = [1, null];
            }
            $reacher = null;
            if ($GLOBALS['fz_reached'] !== $want) {
                $this->fail($ctx, "a runtime reached through a WeakReference ($variant)", [
                    'expected' => fz_dump($want), 'actual' => fz_dump($GLOBALS['fz_reached']),
                ]);
            }
            $rt = null;
            return;
        }
        $o = new stdClass;
        $w = WeakReference::create($o);
        switch ($variant) {
            case 'result':
                $job = function ($x, $drop) {
                    $o = new \stdClass;
                    $o->x = $x;
                    $w = \WeakReference::create($o);
                    $same = $w->get() === $o;
                    if ($drop) {
                        $o = null;
                    }
                    return [$w, $same, $w->get() === null, ['k' => \WeakReference::create($w)], $x];
                };
                $args = [fz_pure_value(1), fz_chance(50)];
                break;
            case 'argument reference':
                $job = function ($a, $b) { return [$a, $b, gettype($b)]; };
                $args = [fz_pure_value(1), &$w];
                break;
            case 'argument':
                $job = function ($a, $b) { return 1; };
                $args = [fz_pure_value(1), $w];
                break;
            default:
                $job = function ($a) { return 1; };
                $args = [[fz_pure_value(1), 'w' => [$w]]];
        }
        $refusal = fz_args_refusal($args);
        $want = $refusal !== null ? ['throw', 'Error', $refusal] : fz_local($job, fz_cross($args), false);
        $actual = fz_call('plain', $slot['rt'], $job, $args);
        $this->count($actual, $refusal !== null);
        if (!fz_same_outcome($want, $actual)) {
            $this->fail($ctx, "a WeakReference ($variant)", [
                'arguments' => fz_dump($args), 'expected' => fz_dump_outcome($want), 'actual' => fz_dump_outcome($actual),
            ]);
        }
    }
}

/* --- helpers of the adversarial kinds ----------------------------------------- */

function fz_clip(string $s, int $max = 1500): string
{
    return strlen($s) > $max ? substr($s, 0, $max) . '...(' . strlen($s) . " bytes)\n" : $s;
}

function fz_details(array $details): string
{
    return implode("\n", array_map(function ($k, $v) { return "--- $k\n" . rtrim((string) $v); }, array_keys($details), $details));
}

/* larger than a worker with a memory limit of 2M can take in, shared or not */
function fz_big_value()
{
    switch (fz_rand(0, 5)) {
        case 0: return str_repeat(chr(fz_rand(97, 122)), fz_rand(3, 5) << 20);
        case 1: return range(1, 300000);
        case 2: return ['s' => str_repeat('z', 3 << 20), 'list' => [1, 2, 3]];
        case 3:
            $x = range(1, 250000);
            return [$x, 'k' => $x, [[$x]], 'v' => 'small'];
        case 4: return [[[['deep' => array_fill(0, 200000, 'x')]]]];
        default:
            $s = str_repeat('s', 3 << 20);
            return ['a' => $s, 'b' => [$s, $s]];
    }
}

/* what shows a change or a mark left on an owner's value: its forms, and
 * whether print_r() finds recursion in it */
function fz_snapshot($v): string
{
    $p = print_r($v, true);
    return md5(serialize($v)) . ' ' . md5(var_export($v, true)) . ' ' . (json_encode($v) === false ? 'json fails' : 'json')
        . ' ' . md5($p) . (strpos($p, '*RECURSION*') === false ? '' : ' RECURSION');
}

function fz_bound_job($d)
{
    return function () use ($d) { return is_array($d) ? count($d) : strlen($d); };
}

/* a closure whose static holds $value */
function fz_static_job($value)
{
    $f = function ($v = null) {
        static $s;
        if ($v !== null) {
            $s = $v;
        }
        return is_array($s) ? count($s) : strlen((string) $s);
    };
    $f($value);
    return $f;
}

/* a closure whose static's initialiser is a 3 MB literal, made once */
function fz_initialiser_job()
{
    static $f;
    if ($f === null) {
        $f = eval("return function () { static \$s = '" . str_repeat('i', 3 << 20) . "'; return strlen(\$s); };");
    }
    return $f;
}

function fz_shared_build(array $program, $leaf, array $side)
{
    $a = $leaf;
    foreach ($program as $level) {
        $n = [];
        foreach ($level as [$k, $kind, $v]) {
            $n[$k] = $kind === 'a' ? $a : ($kind === 's' ? $side : $v);
        }
        $a = $n;
    }
    return $a;
}

function fz_shared_bound(array $t)
{
    return function ($path) use ($t) {
        $c = $t;
        $p = &$c;
        foreach ($path as $k) {
            $p = &$p[$k];
        }
        $p = 'FZ';
        unset($p);
        return [$t, $c, $t];
    };
}

/* keys from the top down: through 'a' slots, then any slot */
function fz_shared_path(array $program): array
{
    $path = [];
    for ($d = count($program) - 1; $d >= 0; $d--) {
        $as = array_values(array_filter($program[$d], function ($s) { return $s[1] === 'a'; }));
        if ($d > 0 && fz_chance(85)) {
            $path[] = fz_pick($as)[0];
            continue;
        }
        $path[] = fz_pick($program[$d])[0];
        break;
    }
    return $path;
}

/* writes 'FZ' at $path in place, through references as PHP code does */
function fz_write_path(&$y, array $path): void
{
    $p = &$y;
    foreach ($path as $k) {
        $p = &$p[$k];
    }
    $p = 'FZ';
    unset($p);
}

/* null when $x is what $program builds; compares the places of the array
 * below a level with ===, which is quick where they share, and where they
 * do not, as fz_same does (NAN is not === itself) */
function fz_shared_check($x, array $program, $leaf, array $side, string $what, ?int $top = null): ?string
{
    for ($d = $top ?? count($program) - 1; $d >= 0; $d--) {
        $level = $program[$d];
        if (!is_array($x) || array_keys($x) !== array_column($level, 0)) {
            return "$what: level $d has other keys: " . (is_array($x) ? fz_dump(array_keys($x)) : gettype($x));
        }
        $first = null;
        foreach ($level as [$k, $kind, $v]) {
            if ($kind === 'a') {
                if ($first === null) {
                    $first = $k;
                } elseif ($x[$k] !== $x[$first] && !fz_same($x[$k], $x[$first])) {
                    return "$what: level $d, places $first and $k differ";
                }
            } elseif (!fz_same($x[$k], $kind === 's' ? $side : $v)) {
                return "$what: level $d, place $k is " . fz_dump($x[$k]);
            }
        }
        $x = $x[$first];
    }
    return fz_same($x, $leaf) ? null : "$what: the leaf is " . fz_dump($x);
}

/* null when $y is what $program builds with 'FZ' at $path */
function fz_shared_check_written($y, array $program, $leaf, array $side, array $path, string $what): ?string
{
    $d = count($program) - 1;
    foreach ($path as $i => $key) {
        $level = $program[$d];
        if (!is_array($y) || array_keys($y) !== array_column($level, 0)) {
            return "$what: level $d has other keys";
        }
        foreach ($level as [$k, $kind, $v]) {
            if ($k === $key) {
                continue;
            }
            $bad = $kind === 'a'
                ? fz_shared_check($y[$k], $program, $leaf, $side, "$what, level $d place $k", $d - 1)
                : (fz_same($y[$k], $kind === 's' ? $side : $v) ? null : "$what: level $d, place $k is " . fz_dump($y[$k]));
            if ($bad !== null) {
                return $bad;
            }
        }
        $y = $y[$key];
        $d--;
    }
    return $y === 'FZ' ? null : "$what: the written place holds " . fz_dump($y);
}

/* the outcome of the job in a plain request of this PHP with
 * disable_functions=$list */
function fz_child_outcome(string $src, array $args, string $list): array
{
    $script = tempnam(sys_get_temp_dir(), 'fz-child-');
    $out = tempnam(sys_get_temp_dir(), 'fz-child-out-');
    file_put_contents($script, '<?php
error_reporting(-1);
$f = eval(base64_decode(' . var_export(base64_encode($src), true) . '));
try {
    $v = "V" . serialize($f(...unserialize(base64_decode(' . var_export(base64_encode(serialize($args)), true) . '))));
} catch (Throwable $e) {
    /* get_class() may be one of the disabled functions */
    $v = "T";
}
file_put_contents($argv[1], $v);
');
    exec(escapeshellarg(PHP_BINARY) . ' -n -d ' . escapeshellarg("disable_functions=$list")
        . ' -d display_errors=0 -d log_errors=0 ' . escapeshellarg($script) . ' ' . escapeshellarg($out) . ' 2>&1', $lines, $status);
    $v = (string) file_get_contents($out);
    unlink($script);
    unlink($out);
    if ($v === '') {
        return ['child', "status $status: " . implode("\n", $lines)];
    }
    return $v[0] === 'V' ? ['value', unserialize(substr($v, 1))] : ['brenvix', FZ_BAIL];
}

/* reaches a runtime through a WeakReference when it is destroyed */
final class FzReacher
{
    public $weak;

    public function __destruct()
    {
        $r = $this->weak->get();
        if ($r === null) {
            $GLOBALS['fz_reached'] = 'gone';
            return;
        }
        $got = [];
        foreach ([function ($r) { return $r->enter(function () { return 1; }); }, function ($r) { return null; }] as $call) {
            try {
                $got[] = $call($r);
            } catch (brenvix\Exception $e) {
                $got[] = $e->getMessage();
            }
        }
        if ($got[0] === FZ_UNUSABLE) {
            try {
                $r->close();
                $got[1] = 'closed';
            } catch (brenvix\Exception $e) {
                $got[1] = $e->getMessage();
            }
        }
        $GLOBALS['fz_reached'] = $got;
    }
}

function fz_named_job($a = 1, ...$more)
{
    static $calls = 10, $seen = [];
    $calls++;
    $seen[] = is_array($a) ? count($a) : $a;
    if (count($seen) > 4) {
        array_shift($seen);
    }
    return [$calls, $seen, $a, count($more), $more];
}

/* --- driver -------------------------------------------------------------------- */

function fz_case_seed(int $seed, int $index): int
{
    return crc32("$seed/$index") & 0x7fffffff;
}

function fz_main(array $argv): int
{
    $opts = ['seconds' => 60, 'seed' => 20261222, 'seeds' => null, 'current' => null, 'case' => null, 'cases' => null,
        'quiet' => false, 'skip' => '', 'start' => 0, 'max-memory' => 192, 'batch-cases' => 25000, 'stats' => false,
        'fresh' => false];
    for ($i = 1; $i < count($argv); $i++) {
        $name = substr($argv[$i], 2);
        if (in_array($name, ['quiet', 'stats', 'fresh'], true)) {
            $opts[$name] = true;
        } elseif (array_key_exists($name, $opts) && isset($argv[$i + 1])) {
            $opts[$name] = $argv[++$i];
        } else {
            fwrite(STDERR, "unknown option {$argv[$i]}\n");
            return 2;
        }
    }
    if ($opts['stats']) {
        $GLOBALS['fz_stats'] = [];   // why jobs threw here, and which refusals came
    }
    $run = new FzRun();
    $run->current = $opts['current'];
    $run->skip = array_filter(explode(',', $opts['skip']));
    $start = microtime(true);

    if ($opts['case'] !== null) {
        $run->printSource = true;
        $run->run((int) $opts['case'], 'replay');
        echo "{$run->cases} cases, {$run->failures} failures\n";
        return $run->failures ? 1 : 0;
    }

    $saved = [];
    if ($opts['seeds'] !== null && is_file($opts['seeds'])) {
        foreach (file($opts['seeds']) as $line) {
            $line = trim(preg_replace('/#.*/', '', $line));
            if ($line !== '') {
                $saved[] = (int) $line;
            }
        }
    }
    foreach ($saved as $n => $caseSeed) {
        $run->run($caseSeed, "saved #$n");
    }
    if ($saved) {
        echo "[fuzz] replayed " . count($saved) . " saved seeds: {$run->failures} failures\n";
    }

    /* Every eval() of a closure leaves its code in the function table until
     * the process ends, so a batch stops at a memory bound and the script
     * that runs it starts the next batch where this one stopped. */
    $seed = (int) $opts['seed'];
    $limit = (float) $opts['seconds'];
    $maxMemory = (int) $opts['max-memory'] << 20;
    /* without the engine's allocator (valgrind) memory_get_usage() says 0 */
    $end = (int) $opts['start'] + ($opts['cases'] === null ? (int) $opts['batch-cases'] : (int) $opts['cases']);
    $nextReport = 5.0;
    for ($index = (int) $opts['start']; $index < $end; $index++) {
        $elapsed = microtime(true) - $start;
        if ($elapsed >= $limit || memory_get_usage() > $maxMemory) {
            break;
        }
        if ($elapsed >= $nextReport && !$opts['quiet']) {
            fz_progress($run, $elapsed, $index);
            $nextReport = $elapsed + 5.0;
        }
        if ($opts['fresh']) {
            /* runtimes of its own, closed after it: the engine's leak report
             * of a worker's request follows the case's line on stderr */
            fwrite(STDERR, "[fuzz] case #$index\n");
            $run->pool = new FzPool();
        }
        $run->run(fz_case_seed($seed, $index), "#$index");
        if ($opts['fresh']) {
            $run->pool = null;
        }
    }
    $run->pool = null;   // the rest are dropped without close()
    fz_progress($run, microtime(true) - $start, $index);
    $classes = [];
    foreach ($run->classes as $class => $n) {
        $classes[] = "$class:$n";
    }
    if ($opts['stats']) {
        arsort($GLOBALS['fz_stats']);
        foreach (array_slice($GLOBALS['fz_stats'], 0, 40) as $why => $n) {
            printf("[fuzz] %6d  %s\n", $n, $why);
        }
    }
    echo "[fuzz] batch next=$index cases={$run->cases} failures={$run->failures} skipped={$run->skipped} classes=",
        implode(',', $classes), "\n";
    echo "{$run->cases} cases, {$run->failures} failures\n";
    return $run->failures ? 1 : 0;
}

function fz_progress(FzRun $run, float $elapsed, int $index): void
{
    $kinds = [];
    foreach ($run->kinds as $k => $n) {
        $kinds[] = "$k $n";
    }
    $o = $run->outcomes;
    printf("[fuzz] %5.1fs, at #%d: %d cases, %d failures; values %d, bailouts %d, refusals %d, other %d; warmed %d (%d discarded), memory-limit reruns %d%s; owner memory %.1fM\n",
        $elapsed, $index, $run->cases, $run->failures, $o['value'], $o['bailout'], $o['refused'], $o['other'],
        $run->warm, $run->warmDiscarded, $run->memorySkips, $run->uncut ? ", uncut results {$run->uncut}" : '',
        memory_get_usage() / 1048576);
    echo "[fuzz]         ", implode(', ', $kinds), "\n";
}

/* exit() would end the request uncleanly, and the debug engine reports
 * unfreed blocks only after a clean end */
$fz_status = fz_main($argv);
if ($fz_status !== 0) {
    exit($fz_status);
}
