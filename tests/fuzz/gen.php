<?php
/* Generators of the fuzzer: the source of a random closure (with what it
 * declares, so that refusals can be predicted), and the source of a
 * function body that builds a random argument array. Both draw from
 * mt_rand only, so one seed gives one case. */

const FZ_LEXICAL = ['lx', 'ly'];

/* Syntax of 7.4 (arrow functions, ??=, spread in array literals) is only
 * emitted where the engine that runs the case parses it. */
const FZ_PHP74 = PHP_VERSION_ID >= 70400;

/* array_key_last() of 7.3, for the fuzzer's own code */
function fz_last_key(array $a)
{
    end($a);
    return key($a);
}

/* Types that admit an object beside a class: on 8.x callable and iterable
 * too, which brenvix refuses there as it refuses a class */
function fz_admits_object(string $type): bool
{
    return PHP_VERSION_ID >= 80000 && in_array($type, ['callable', 'iterable'], true);
}

function fz_rand(int $lo, int $hi): int
{
    return mt_rand($lo, $hi);
}

function fz_chance(int $percent): bool
{
    return mt_rand(1, 100) <= $percent;
}

function fz_pick(array $items)
{
    return $items[mt_rand(0, count($items) - 1)];
}

/* choice among 'name' => weight */
function fz_weighted(array $weights): string
{
    $total = array_sum($weights);
    $n = mt_rand(1, $total);
    foreach ($weights as $name => $w) {
        if (($n -= $w) <= 0) {
            return (string) $name;
        }
    }
    return (string) fz_last_key($weights);
}

/* A PHP literal for a string: printable ASCII as is, the rest escaped. */
function fz_str_lit(string $s): string
{
    $out = '"';
    for ($i = 0, $n = strlen($s); $i < $n; $i++) {
        $c = $s[$i];
        $o = ord($c);
        if ($c === '"' || $c === '\\' || $c === '$') {
            $out .= '\\' . $c;
        } elseif ($o < 32 || $o > 126) {
            $out .= sprintf('\\x%02x', $o);
        } else {
            $out .= $c;
        }
    }
    return $out . '"';
}

function fz_int_lit(int $i): string
{
    if ($i === PHP_INT_MIN) {
        return 'PHP_INT_MIN';
    }
    return $i < 0 ? "($i)" : (string) $i;
}

function fz_float_lit(float $f): string
{
    if (is_nan($f)) {
        return 'NAN';
    }
    if (is_infinite($f)) {
        return $f > 0 ? 'INF' : '(-INF)';
    }
    if ($f == 0.0) {
        /* its sign bit: 8.0 throws on a division by zero */
        return pack('E', $f) !== pack('E', 0.0) ? '(-0.0)' : '0.0';
    }
    $s = var_export($f, true);
    if (strpbrk($s, '.eE') === false) {
        $s .= '.0';
    }
    return $f < 0 ? "($s)" : $s;
}

function fz_rand_string(): string
{
    switch (mt_rand(0, 11)) {
        case 0: return '';
        case 1: return '0';
        case 2: return 'abc';
        case 3: return "a\0b";
        case 4: return (string) mt_rand(-100, 100000);
        case 5: return ' 12';
        case 6: return '1e3';
        case 7: return "\xc3\xbf\xff";
        case 8: return 'k' . mt_rand(0, 9);
        case 9: return str_repeat(chr(mt_rand(97, 122)), mt_rand(1, 12));
        case 10: return 'a,b;c 1 2';
        default: return '-0';
    }
}

function fz_rand_int(): int
{
    switch (mt_rand(0, 7)) {
        case 0: return 0;
        case 1: return -1;
        case 2: return PHP_INT_MAX - mt_rand(0, 1);
        case 3: return PHP_INT_MIN + mt_rand(0, 1);
        case 4: return mt_rand(-5, 5);
        case 5: return mt_rand(0, 300);
        default: return mt_rand(-100000, 100000);
    }
}

function fz_rand_float(): float
{
    switch (mt_rand(0, 8)) {
        case 0: return NAN;
        case 1: return INF;
        case 2: return -0.0;
        case 3: return 0.1;
        case 4: return 1e100;
        case 5: return -2.5;
        case 6: return 1.5e-300;
        case 7: return (float) PHP_INT_MAX;
        default: return mt_rand(-100000, 100000) / 7;
    }
}

/* A literal that PHP also accepts in a constant expression. */
function fz_scalar_lit(): string
{
    switch (mt_rand(0, 8)) {
        case 0: return 'null';
        case 1: return mt_rand(0, 1) ? 'true' : 'false';
        case 2: case 3: return fz_int_lit(fz_rand_int());
        case 4: return fz_float_lit(fz_rand_float());
        case 5: return fz_pick(['PHP_INT_MAX', 'PHP_EOL', 'PHP_INT_SIZE', 'E_ALL', 'M_PI', 'PHP_INT_MIN']);
        default: return fz_str_lit(fz_rand_string());
    }
}

function fz_key_lit(): string
{
    switch (mt_rand(0, 7)) {
        case 0: return fz_int_lit(mt_rand(0, 20));
        case 1: return fz_int_lit(-mt_rand(1, 1000));
        case 2: return 'PHP_INT_MAX';
        case 3: return fz_str_lit('s' . mt_rand(0, 9));
        case 4: return fz_str_lit(fz_pick(['', '-0', '00', '1.5', "\0", ' ', '9223372036854775808', '12', '-3']));
        case 5: return 'PHP_INT_MIN';
        default: return fz_int_lit(mt_rand(0, 5));
    }
}

/* A constant array literal, nested at most $depth more levels. */
function fz_array_lit(int $depth): string
{
    $n = mt_rand(0, 4);
    $items = [];
    $full = false;
    for ($i = 0; $i < $n; $i++) {
        $value = ($depth > 0 && fz_chance(25)) ? fz_array_lit($depth - 1) : fz_scalar_lit();
        $key = fz_chance(50) ? null : fz_key_lit();
        /* 8.0 rejects an element without a key after the largest one */
        if ($key === null && $full && PHP_VERSION_ID >= 80000) {
            $key = 'PHP_INT_MIN';
        }
        $full = $full || $key === 'PHP_INT_MAX';
        $items[] = $key === null ? $value : $key . ' => ' . $value;
    }
    return '[' . implode(', ', $items) . ']';
}

function fz_const_lit(): string
{
    return fz_chance(30) ? fz_array_lit(2) : fz_scalar_lit();
}

/* ------------------------------------------------------------------------
 * Closures
 */

final class FzClosureGen
{
    /** @var string[] source lines; line 0 is the function header */
    public $lines = [];
    /** code refusals in instruction order: ['line' => n, 'what' => kind] */
    public $events = [];
    /** 'params' => [...], 'uses' => [...], 'return' => ..., 'byref' => bool */
    public $sig = [];
    public $usesLexical = false;
    public $hasStatics = false;
    public $hasYield = false;
    /** worker-only: the closure exits or dies */
    public $exits = false;
    public $forbiddenRate = 0;
    public $kind = 'plain';

    private $budget = 0;
    private $depth = 0;
    private $loops = 0;          // enclosing loops
    private $loopFloor = 0;      // loops that a break may leave (finally blocks stop them)
    private $breakable = [];     // 'loop' or 'switch', innermost last
    private $inTry = 0;
    private $scope = [];         // readable names besides the pool
    private $staticsLeft = [];
    private $declaredStatics = [];
    private $catchVar = 0;
    private $counter = 0;
    private $hasObject = false;
    private $hasHandle = false;
    private $strict = false;
    private $namespace = false;
    private $yieldOk = true;
    /** whether the last expression was constant (folded by the compiler) */
    private $lastConst = false;

    const POOL = ['v0', 'v1', 'v2', 'v3', 'v4'];

    /* calls of builtins: E an expression, N a small int, I an int literal or
     * small int, K a key, F a format. Not array_diff(): PHP 7.4 leaks its
     * string of a one-element array when another argument is no array.
     * strcmp() gives memcmp()'s difference, whose size depends on where the
     * strings lie: only its sign is compared. */
    const TEMPLATES = [
        'strlen(E)', 'strrev(E)', 'strtoupper(E)', 'strtolower(E)', 'ucfirst(E)', 'trim(E)', 'str_repeat(E, N)',
        'substr(E, I, I)', 'str_pad(E, N, "-")', 'sprintf(F, E, E)', 'implode(",", E)', 'explode(",", E)',
        'str_replace("a", "xy", E)', 'strtr(E, "ab", "ba")', 'md5(E)', 'crc32(E)', 'sha1(E)', 'hash("crc32b", E)',
        'bin2hex(E)', 'base64_encode(E)', 'json_encode(E)', 'json_decode(E, true)', 'serialize(E)',
        'unserialize(serialize(E))', 'var_export(E, true)', 'print_r(E, true)', 'intval(E)', 'floatval(E)',
        'boolval(E)', 'strval(E)', 'gettype(E)', 'is_array(E)', 'is_string(E)', 'is_int(E)', 'is_numeric(E)',
        'is_float(E)', 'is_null(E)', 'abs(E)', 'max(E, E)', 'min(E, E)', 'round(E, 2)', 'floor(E)', 'ceil(E)',
        'sqrt(E)', 'intdiv(E, E)', 'fmod(E, E)', 'count(E)', 'array_keys(E)', 'array_values(E)', 'array_merge(E, E)',
        'array_reverse(E, true)', 'array_slice(E, I, I, true)', 'array_sum(E)', 'array_product(E)', 'array_unique(E)',
        'array_flip(E)', 'array_filter(E)', 'array_map("strval", E)', 'array_map(null, E, E)', 'array_key_first(E)',
        'array_key_last(E)', 'array_key_exists(K, E)', 'in_array(E, E, true)', 'array_search(E, E)',
        'array_fill(0, N, E)', 'array_pad(E, N, E)', 'range(0, N)', 'array_combine(E, E)', 'array_count_values(E)',
        'array_chunk(E, 2, true)', 'str_split(E, 3)', 'ord(E)', 'chr(E)', 'number_format(E, 2)', 'levenshtein(E, E)',
        'similar_text(substr(E, 0, 40), substr(E, 0, 40))', '(strcmp(E, E) <=> 0)', 'strpos(E, "b")', 'ucwords(E)', 'wordwrap(E, 5, "\n", true)',
        'htmlspecialchars(E)', 'addslashes(E)', 'urlencode(E)', 'soundex(E)', 'metaphone(E)',
        'preg_replace("/[aeiou]/", "*", E)', 'preg_split("/[,;]/", E)', 'preg_quote(E)', 'array_column(E, 0)',
        'iterator_to_array(new \ArrayIterator(E))', 'count(new \ArrayObject(E))', 'array_fill_keys(E, E)',
        'array_replace(E, E)', 'array_intersect_key(E, E)', 'base_convert(E, 10, 36)',
        'str_word_count(E)', 'array_merge_recursive(E, E)', 'array_replace_recursive(E, E)', 'is_callable("strlen")',
        'function_exists("strlen")', 'constant("PHP_INT_MAX")', 'pack("J", E)', '(strncmp(E, E, 2) <=> 0)', 'ltrim(E, "a")',
        'array_flip(array_flip(E))', 'http_build_query(E)', 'lcfirst(E)', 'nl2br(E)', 'chunk_split(E, 2, "|")',
        'substr_count(E, "a")', 'ucwords(strtolower(E))', 'is_iterable(E)', 'is_countable(E)',
    ];

    /** the templates whose functions this engine has */
    private $templates;

    /** whether the closure may leave references that only one element holds */
    private $loneRefs;

    public function __construct(int $forbiddenRate, bool $loneRefs = false)
    {
        $this->forbiddenRate = $forbiddenRate;
        $this->loneRefs = $loneRefs;
        $this->templates = array_values(array_filter(self::TEMPLATES, function ($t) {
            return preg_match('/\w+(?=\()/', $t, $m) && function_exists($m[0]);
        }));
    }

    /** @return array the case's code: 'src' (for eval), 'binds', 'sig', ... */
    public function generate(bool $workerOnlyExit = false): array
    {
        $this->strict = fz_chance(15);
        $this->namespace = fz_chance(20);
        $this->signature();
        $this->staticsLeft = ['s0', 's1', 's2'];
        if (fz_chance(15)) {
            $this->staticsLeft[] = fz_pick(FZ_LEXICAL);
        }
        foreach ($this->sig['uses'] as $u) {
            $this->staticsLeft = array_values(array_diff($this->staticsLeft, [$u['name']]));
        }
        $this->budget = fz_rand(2, 18);

        $this->emit($this->header());
        $this->depth = 1;
        foreach (self::POOL as $i => $v) {
            if ($i < 3 || fz_chance(50)) {
                $this->emit('$' . $v . ' = ' . $this->literal() . ';');
            }
        }
        if ($workerOnlyExit) {
            $this->budget = fz_rand(0, 6);
            $this->statements(false);
            $this->emit($this->exitStatement());
            $this->exits = true;
        } else {
            $this->statements(true);
            if ($this->loneRefs) {
                /* the usual idiom: every element stays a reference held by itself alone */
                $v = $this->poolVar();
                $this->emit(fz_chance(50)
                    ? "if (is_array(\$$v)) { foreach (\$$v as &\$e9) { } unset(\$e9); }"
                    : "if (is_array(\$$v)) { array_walk(\$$v, 'is_int'); }");
                $this->emit("return \$$v;");
            } elseif (fz_chance(85)) {
                $this->emitReturn(true);
            }
        }
        $this->depth = 0;
        $this->emit('};');

        $prefix = [];
        if ($this->strict) {
            $prefix[] = 'declare(strict_types=1);';
        }
        if ($this->namespace) {
            $prefix[] = 'namespace fz;';
        }
        $binds = [];
        foreach ($this->sig['uses'] as $u) {
            $binds[$u['name']] = $u['value'];
        }
        return [
            'src' => implode("\n", array_merge($prefix, $this->lines)) . "\n",
            'binds' => $binds,
            'sig' => $this->sig,
            'events' => $this->events,
            'statics' => $this->hasStatics || $this->sig['uses'],
            'exits' => $this->exits,
            'yield' => $this->hasYield,
        ];
    }

    private function emit(string $line): int
    {
        $this->lines[] = str_repeat('    ', $this->depth) . $line;
        return count($this->lines) - 1;
    }

    private function event(string $what, int $line): void
    {
        $this->events[] = ['line' => $line, 'what' => $what];
    }

    /* --- signature -------------------------------------------------------- */

    private function signature(): void
    {
        $params = [];
        $n = fz_rand(0, 4);
        $names = [];
        for ($i = 0; $i < $n; $i++) {
            $names[] = 'p' . $i;
        }
        foreach ($names as $name) {
            $params[] = $this->param($name, false);
        }
        $variadic = null;
        if (fz_chance(15)) {
            $variadic = $this->param('rest', true);
        }
        $uses = [];
        if (fz_chance(25)) {
            $candidates = ['u0', 'u1'];
            if (fz_chance(25)) {
                $candidates[] = fz_pick(FZ_LEXICAL);
            }
            foreach ($candidates as $c) {
                if (fz_chance(60)) {
                    $uses[] = ['name' => $c, 'byref' => fz_chance(25), 'value' => fz_pure_value(2)];
                }
            }
        }
        $return = null;
        if (fz_chance(20)) {
            $return = fz_chance(10 + $this->forbiddenRate)
                ? ['src' => fz_pick(['\ArrayObject', '?\Countable', 'object', 'self', 'mixed', '\Iterator', 'FzMissing']), 'class' => true]
                : ['src' => fz_pick(['int', '?int', 'string', '?string', 'array', 'float', 'bool', 'iterable', '?array', 'callable']), 'class' => false];
            $return['class'] = $return['class'] || fz_admits_object($return['src']);
        }
        $this->sig = [
            'params' => $params,
            'variadic' => $variadic,
            'uses' => $uses,
            'return' => $return,
            'byref' => fz_chance(8),
            'static' => fz_chance(15),
        ];
        $this->yieldOk = $return === null || in_array($return['src'], ['iterable', '\Iterator'], true);
    }

    private function param(string $name, bool $variadic): array
    {
        $bad = fz_chance($this->forbiddenRate);
        $class = $bad && fz_chance(55);
        $ref = $bad && !$class ? true : ($bad && fz_chance(30));
        $type = '';
        if ($class) {
            $type = fz_pick(['\ArrayObject', '?\Countable', 'object', 'self', 'mixed', 'resource', 'integer', 'stdClass', '?object', '\Closure']) . ' ';
        } elseif (fz_chance(35)) {
            $type = fz_pick(['int', '?int', 'string', '?string', 'array', 'float', 'bool', 'iterable', 'callable', '?array']) . ' ';
        }
        $decl = $type . ($ref ? '&' : '') . ($variadic ? '...' : '') . '$' . $name;
        if (!$variadic && fz_chance(30)) {
            /* a typed parameter takes no other default at compile time */
            $decl .= ' = ' . ($type === '' ? fz_const_lit() : 'null');
        }
        $class = $class || fz_admits_object(rtrim($type));
        return ['name' => $name, 'decl' => $decl, 'class' => $class, 'ref' => $ref, 'type' => rtrim($type)];
    }

    private function header(): string
    {
        $params = array_map(function ($p) { return $p['decl']; },
            array_merge($this->sig['params'], $this->sig['variadic'] ? [$this->sig['variadic']] : []));
        $head = 'return ' . ($this->sig['static'] ? 'static ' : '') . 'function '
            . ($this->sig['byref'] ? '&' : '') . '(' . implode(', ', $params) . ')';
        if ($this->sig['uses']) {
            $head .= ' use (' . implode(', ', array_map(function ($u) {
                return ($u['byref'] ? '&' : '') . '$' . $u['name'];
            }, $this->sig['uses'])) . ')';
            foreach ($this->sig['uses'] as $u) {
                if (in_array($u['name'], FZ_LEXICAL, true)) {
                    $this->usesLexical = true;
                }
            }
        }
        if ($this->sig['return']) {
            $head .= ': ' . $this->sig['return']['src'];
        }
        return $head . ' {';
    }

    /* --- statements -------------------------------------------------------- */

    private function statements(bool $mayReturn): void
    {
        $n = fz_rand(1, 5);
        for ($i = 0; $i < $n && $this->budget > 0; $i++) {
            $this->statement($mayReturn);
        }
    }

    private function block(string $open, bool $mayReturn): void
    {
        $this->emit($open);
        $this->depth++;
        $this->statements($mayReturn);
        $this->depth--;
    }

    private function statement(bool $mayReturn): void
    {
        $this->budget--;
        $nested = $this->depth < 4;
        $weights = [
            'assign' => 30, 'dim' => 10, 'compound' => 8, 'unset' => 3, 'call' => 8,
            'alias' => 2, 'list' => 3, 'object' => 2, 'handle' => 1, 'throw' => 3,
            'if' => $nested ? 8 : 0, 'for' => $nested ? 5 : 0, 'foreach' => $nested ? 5 : 0,
            'while' => $nested ? 3 : 0, 'switch' => $nested ? 2 : 0, 'try' => $nested ? 7 : 0,
            'return' => $mayReturn ? 3 : 0, 'static' => $this->staticsLeft ? 4 : 0,
            'jump' => $this->loops > $this->loopFloor ? 3 : 0, 'user_error' => 1,
            'forbidden' => $this->forbiddenRate ? max(1, intdiv($this->forbiddenRate, 4)) : 0,
        ];
        switch (fz_weighted($weights)) {
            case 'assign':
                $v = $this->writable();
                $this->emit("\$$v = " . $this->expr(0) . ';');
                $this->cap($v);
                break;
            case 'dim':
                $v = $this->writable();
                $path = '';
                for ($i = fz_rand(0, 2); $i >= 0; $i--) {
                    $path .= fz_chance(25) ? '[]' : '[' . $this->writeKey() . ']';
                }
                $this->emit("\$$v$path = " . $this->expr(1) . ';');
                $this->cap($v);
                break;
            case 'compound':
                $v = $this->writable();
                switch (fz_rand(0, 3)) {
                    case 0: $this->emit("\$$v" . fz_pick(['++', '--']) . ';'); break;
                    case 1:
                        $this->emit((FZ_PHP74 ? "\$$v ??= " : "\$$v = \$$v ?? ") . $this->expr(1) . ';');
                        break;
                    default:
                        /* 7.1.1 can loop for ever on an exception of a compound
                         * assignment to an undefined variable (as `$u %= intval(0)`
                         * in a try in a loop): there, the long form */
                        $op = fz_pick(['.=', '+=', '-=', '*=', '|=', '^=', '%=', '<<=', '**=']);
                        $this->emit(PHP_VERSION_ID >= 70200
                            ? "\$$v $op " . $this->expr(1) . ';'
                            : "\$$v = \$$v " . substr($op, 0, -1) . ' ' . $this->expr(1) . ';');
                }
                $this->cap($v);
                break;
            case 'unset':
                $v = $this->writable();
                $this->emit(fz_chance(20) ? "unset(\$$v);" : "unset(\$$v" . '[' . $this->keyExpr() . ']);');
                break;
            case 'call':
                $this->callStatement();
                break;
            case 'alias':
                $a = $this->poolVar();
                $b = $this->poolVar();
                if ($a !== $b) {
                    $this->emit("\$$a = &\$$b;");
                }
                break;
            case 'list':
                $a = $this->writable();
                $b = $this->writable();
                if (fz_chance(50)) {
                    $this->emit("[\$$a, , \$$b] = " . $this->expr(1) . ';');
                } else {
                    $this->emit('[' . fz_key_lit() . " => \$$a, " . fz_key_lit() . " => \$$b] = " . $this->expr(1) . ';');
                }
                $this->cap($a);
                $this->cap($b);
                break;
            case 'object':
                $this->objectStatement();
                break;
            case 'handle':
                $this->handleStatement();
                break;
            case 'throw':
                $class = fz_pick(['\Exception', '\RuntimeException', '\LogicException', '\InvalidArgumentException', '\DomainException', '\Error', '\TypeError']);
                $this->emit("throw new $class(strval(" . $this->expr(1) . '), ' . fz_rand(-3, 99) . ');');
                break;
            case 'if':
                $this->block('if (' . $this->expr(1) . ') {', $mayReturn);
                if (fz_chance(30)) {
                    $this->block('} elseif (' . $this->expr(1) . ') {', $mayReturn);
                }
                if (fz_chance(50)) {
                    $this->block('} else {', $mayReturn);
                }
                $this->emit('}');
                break;
            case 'for':
                $i = 'i' . $this->depth;
                $this->loop(function () use ($i, $mayReturn) {
                    $this->block("for (\$$i = 0; \$$i < " . fz_rand(0, 3) . "; \$$i++) {", $mayReturn);
                }, [$i]);
                $this->emit('}');
                break;
            case 'foreach':
                $k = 'k' . $this->depth;
                $e = 'e' . $this->depth;
                $g = 'g' . $this->depth;
                $this->emit("\$$g = 0;");
                $this->loop(function () use ($k, $e, $g, $mayReturn) {
                    $this->emit('foreach (' . (fz_chance(60) ? '$' . $this->readable() : $this->expr(1)) . " as \$$k => \$$e) {");
                    $this->depth++;
                    $this->emit("if (++\$$g > 6) { break; }");
                    $this->statements($mayReturn);
                    $this->depth--;
                }, [$k, $e]);
                $this->emit('}');
                break;
            case 'while':
                $w = 'w' . $this->depth;
                $this->emit("\$$w = 0;");
                if (fz_chance(50)) {
                    $this->loop(function () use ($w, $mayReturn) {
                        $this->block("while (\$$w++ < " . fz_rand(0, 3) . ' && ' . $this->expr(2) . ') {', $mayReturn);
                    }, []);
                    $this->emit('}');
                } else {
                    $this->loop(function () use ($w, $mayReturn) {
                        $this->block('do {', $mayReturn);
                    }, []);
                    $this->emit("} while (\$$w++ < " . fz_rand(0, 2) . ');');
                }
                break;
            case 'switch':
                $this->emit('switch (' . $this->expr(1) . ') {');
                $this->depth++;
                $this->breakable[] = 'switch';
                for ($c = fz_rand(1, 3); $c > 0; $c--) {
                    $this->block('case ' . fz_scalar_lit() . ':', $mayReturn);
                    if (fz_chance(70)) {
                        $this->depth++;
                        $this->emit('break;');
                        $this->depth--;
                    }
                }
                if (fz_chance(50)) {
                    $this->block('default:', $mayReturn);
                }
                array_pop($this->breakable);
                $this->depth--;
                $this->emit('}');
                break;
            case 'try':
                $this->tryStatement($mayReturn);
                break;
            case 'return':
                $this->emitReturn(false);
                break;
            case 'static':
                $name = array_splice($this->staticsLeft, fz_rand(0, count($this->staticsLeft) - 1), 1)[0];
                $line = $this->emit("static \$$name = " . fz_const_lit() . ';');
                $this->hasStatics = true;
                if (in_array($name, FZ_LEXICAL, true)) {
                    $this->event('lexical', $line);
                }
                $this->scope[] = $name;
                $this->declaredStatics[] = $name;
                break;
            case 'jump':
                $inner = end($this->breakable);
                $this->emit($inner === 'switch' ? 'break;' : fz_pick(['break;', 'continue;']));
                break;
            case 'user_error':
                $this->emit('trigger_error(' . fz_str_lit('fz') . ', ' . fz_pick(['E_USER_ERROR', 'E_USER_WARNING', 'E_USER_NOTICE', 'E_USER_DEPRECATED']) . ');');
                break;
            case 'forbidden':
                $this->forbidden();
                break;
        }
    }

    /* runs $body as a loop body that may break, with $names readable */
    private function loop(callable $body, array $names): void
    {
        $this->loops++;
        $this->breakable[] = 'loop';
        $saved = $this->scope;
        $this->scope = array_merge($this->scope, $names);
        $body();
        $this->scope = $saved;
        array_pop($this->breakable);
        $this->loops--;
    }

    private function tryStatement(bool $mayReturn): void
    {
        $this->inTry++;
        $returnOk = $mayReturn && !$this->sig['return'];
        $this->block('try {', $returnOk);
        $catches = fz_rand(0, 2);
        $classes = ['\Exception', '\RuntimeException', '\LogicException', '\Error', '\TypeError', '\ArithmeticError',
            '\DivisionByZeroError', '\ArgumentCountError', '\Throwable', '\InvalidArgumentException', '\ErrorException',
            '\JsonException', '\FzNoSuchClass'];
        for ($i = 0; $i < $catches; $i++) {
            $types = fz_pick($classes);
            if (fz_chance(25)) {
                $types .= ' | ' . fz_pick($classes);
            }
            $ex = 'ex' . $this->catchVar++;
            $saved = $this->scope;
            $this->scope[] = "#$ex";
            $this->block("} catch ($types \$$ex) {", $returnOk);
            $this->scope = $saved;
        }
        if ($catches === 0 || fz_chance(35)) {
            $savedFloor = $this->loopFloor;
            $this->loopFloor = $this->loops;   // no break out of a finally block
            $this->block('} finally {', $returnOk);
            $this->loopFloor = $savedFloor;
        }
        $this->emit('}');
        $this->inTry--;
    }

    private function emitReturn(bool $last): void
    {
        if ($this->inTry && $this->sig['return']) {
            return;
        }
        $this->emit('return ' . ($last || fz_chance(50) ? $this->returnExpr() : $this->expr(0)) . ';');
    }

    private function exitStatement(): string
    {
        $exit = fz_pick([
            'exit;', 'exit(' . fz_rand(0, 255) . ');', 'die;', 'die(0);',
            'try { exit(1); } finally { $v0 = 1; }',
            'trigger_error("fz", E_USER_ERROR);',
            '$v0 = str_repeat("x", PHP_INT_MAX);',
            'for ($i9 = 0; $i9 < 3; $i9++) { if ($i9 == 1) { exit(2); } }',
        ]);
        /* without the engine's allocator nothing stops the huge block: the
         * process would end with "Out of memory" */
        if (getenv('USE_ZEND_ALLOC') === '0' && strpos($exit, 'PHP_INT_MAX') !== false) {
            $exit = 'trigger_error("fz", E_USER_ERROR);';
        }
        return $exit;
    }

    private function callStatement(): void
    {
        $v = $this->writable();
        $w = $this->writable();
        switch (fz_rand(0, 11)) {
            case 0: $this->emit(fz_pick(['sort', 'rsort', 'ksort', 'krsort', 'asort', 'arsort']) . "(\$$v);"); break;
            case 1: $this->emit("array_push(\$$v, " . $this->expr(1) . ');'); break;
            case 2: $this->emit("array_unshift(\$$v, " . $this->expr(1) . ');'); break;
            case 3: $this->emit("\$$w = array_pop(\$$v);"); break;
            case 4: $this->emit("\$$w = array_shift(\$$v);"); break;
            case 5: $this->emit("array_splice(\$$v, " . fz_rand(-2, 3) . ', ' . fz_rand(0, 2) . ');'); break;
            case 6: $this->emit("usort(\$$v, 'strcmp');"); break;
            case 7: $this->emit("preg_match('/([a-z]+)(\\d*)/', " . $this->expr(1) . ", \$$w);"); break;
            case 8: $this->emit("settype(\$$v, '" . fz_pick(['array', 'string', 'int', 'bool', 'float']) . "');"); break;
            case 9: $this->emit("\$$w = end(\$$v);"); break;
            case 10: $this->emit("array_splice(\$$v, " . fz_rand(0, 2) . ', 0, ' . $this->expr(1) . ');'); break;
            default: $this->emit("\$$w = array_map('intval', \$$v);");
        }
        $this->cap($v);
        $this->cap($w);
    }

    private function objectStatement(): void
    {
        $this->hasObject = true;
        switch (fz_rand(0, 5)) {
            case 0: $this->emit('$o0 = new \ArrayObject(' . $this->expr(1) . ');'); break;
            case 1: $this->emit('$o0 = (object) ' . $this->expr(1) . ';'); break;
            case 2: $this->emit('$o0 = new \stdClass;'); break;
            case 3: $this->emit('$o0->p' . fz_rand(0, 2) . ' = ' . $this->expr(1) . ';'); break;
            case 4: $this->emit('$o0[] = ' . $this->expr(1) . ';'); break;
            default: $this->emit('$o0 = new \SplFixedArray(' . fz_rand(0, 4) . ');');
        }
    }

    private function handleStatement(): void
    {
        $this->hasHandle = true;
        switch (fz_rand(0, 4)) {
            case 0: $this->emit('$h0 = fopen("php://memory", "w+");'); break;
            case 1: $this->emit('fwrite($h0, strval(' . $this->expr(1) . '));'); break;
            case 2: $this->emit('rewind($h0);'); break;
            case 3: $this->emit('$' . $this->poolVar() . ' = stream_get_contents($h0, 100);'); break;
            default: $this->emit('fclose($h0);');
        }
    }

    private function forbidden(): void
    {
        $kinds = ['function', 'function', 'class', 'new class'];
        if ($this->yieldOk) {
            $kinds[] = 'yield';
            $kinds[] = 'yield';
        }
        $what = fz_pick($kinds);
        $v = $this->poolVar();
        $n = fz_rand(1, 3);
        switch ($what) {
            case 'function':
                $src = fz_pick([
                    "\$$v = function (\$q) { return \$q; };",
                    FZ_PHP74 ? "\$$v = fn(\$q) => \$q + 1;" : "\$$v = function (\$q) { return \$q + 1; };",
                    "\$$v = static function () { return 1; };",
                    "function fz_inner$n() { return 1; }",
                    "\$$v = array_map(function (\$q) { return \$q; }, [1]);",
                    "\$$v = function () use (\$v0) { return \$v0; };",
                ]);
                break;
            case 'class':
                $src = fz_pick(["class FzInner$n { public \$a = 1; }", "interface FzInnerI$n {}",
                    "trait FzInnerT$n {}", "class FzInnerX$n extends \\ArrayObject {}"]);
                break;
            case 'new class':
                $src = fz_pick(["\$$v = new class { public \$x = 1; };", "\$$v = new class([1]) extends \\ArrayObject {};"]);
                break;
            default:
                $this->hasYield = true;
                $yields = ["yield \$$v;", "\$$v = yield;", "\$$v = yield 1 => \$v0;"];
                if (!$this->sig['byref']) {
                    $yields[] = 'yield from [1, 2];';   // not in a by-reference generator
                }
                $src = fz_pick($yields);
        }
        $this->event($what, $this->emit($src));
    }

    /* bounds the size of a pool variable after it was written */
    private function cap(string $v): void
    {
        $this->emit("if (is_string(\$$v) && strlen(\$$v) > 512) { \$$v = substr(\$$v, 0, 512); } elseif (is_array(\$$v) && count(\$$v, COUNT_RECURSIVE) > 64) { \$$v = count(\$$v); }");
    }

    /* --- expressions ------------------------------------------------------- */

    private function poolVar(): string
    {
        return fz_pick(self::POOL);
    }

    /* a variable to write: the pool, or a static, use or parameter variable
     * (never a loop's own variable, which bounds the loop) */
    private function writable(): string
    {
        $names = $this->declaredStatics;
        foreach ($this->sig['uses'] as $u) {
            $names[] = $u['name'];
        }
        foreach ($this->sig['params'] as $p) {
            $names[] = $p['name'];
        }
        return $names && fz_chance(40) ? fz_pick($names) : $this->poolVar();
    }

    /* a variable that holds a plain value (no object, no resource) */
    private function readable(): string
    {
        $names = self::POOL;
        foreach ($this->sig['params'] as $p) {
            $names[] = $p['name'];
        }
        if ($this->sig['variadic']) {
            $names[] = 'rest';
        }
        foreach ($this->sig['uses'] as $u) {
            $names[] = $u['name'];
        }
        foreach ($this->scope as $s) {
            if ($s[0] !== '#') {
                $names[] = $s;
            }
        }
        return fz_pick($names);
    }

    private function literal(): string
    {
        return fz_chance(20) ? fz_array_lit(1) : fz_scalar_lit();
    }

    /* a key to write at: a large offset into a string would make the string
     * that long, so only small ones */
    private function writeKey(): string
    {
        return fz_chance(50) ? fz_int_lit(fz_rand(-5, 20)) : fz_str_lit(fz_pick(['s0', 's1', 's7', '', '-0', '00', ' ', "\0", '12', 'k3']));
    }

    private function keyExpr(): string
    {
        $this->lastConst = fz_chance(75);
        return $this->lastConst ? fz_key_lit() : '$' . $this->readable();
    }

    /* a small int from any value */
    private function small(int $d): string
    {
        $e = '(((int) ' . $this->operand($d) . ') & ' . fz_pick([3, 7, 15]) . ')';
        $this->lastConst = false;
        return $e;
    }

    /* an operand that is never constant, so that nothing is folded (and
     * no folding error is raised) at compile time */
    private function operand(int $d): string
    {
        $e = $this->expr($d);
        if ($this->lastConst) {
            $e = '$' . $this->readable();
        }
        $this->lastConst = false;
        return $e;
    }

    public function expr(int $d): string
    {
        $this->lastConst = false;
        if ($d >= 3) {
            if (fz_chance(60)) {
                return '$' . $this->readable();
            }
            $this->lastConst = true;
            return $this->literal();
        }
        $catch = null;
        foreach ($this->scope as $s) {
            if ($s[0] === '#') {
                $catch = substr($s, 1);
            }
        }
        $weights = [
            'var' => 25, 'lit' => 15, 'binary' => 15, 'unary' => 5, 'ternary' => 4, 'call' => 22,
            'array' => 5, 'dim' => 5, 'isset' => 2, 'interp' => 2, 'meta' => 1, 'catch' => $catch ? 6 : 0,
            'object' => $this->hasObject ? 2 : 0, 'handle' => $this->hasHandle ? 1 : 0,
        ];
        $d1 = $d + 1;
        $const = false;
        switch (fz_weighted($weights)) {
            case 'var':
                $e = '$' . $this->readable();
                break;
            case 'lit':
                $e = $this->literal();
                $const = true;
                break;
            case 'binary':
                $op = fz_pick(['+', '-', '*', '/', '%', '**', '.', '.', '&', '|', '^', '<<', '>>', '==', '===', '!=',
                    '<', '<=', '>', '<=>', '&&', '||', '??', 'xor']);
                if ($op === '??') {
                    $e = '(' . $this->dimExpr($d1) . ' ?? ' . $this->expr($d1) . ')';
                } else {
                    $left = $this->operand($d1);
                    $e = '(' . $left . " $op " . $this->expr($d1) . ')';
                }
                break;
            case 'unary':
                $e = '(' . fz_pick(['-', '!', '~', '(int) ', '(string) ', '(float) ', '(bool) ', '(array) ', '+']) . $this->operand($d1) . ')';
                break;
            case 'ternary':
                $cond = $this->operand($d1);
                $e = fz_chance(70)
                    ? '(' . $cond . ' ? ' . $this->expr($d1) . ' : ' . $this->expr($d1) . ')'
                    : '(' . $cond . ' ?: ' . $this->expr($d1) . ')';
                break;
            case 'call':
                $e = $this->call($d1);
                $const = $this->lastConst;
                break;
            case 'array':
                $items = [];
                $const = true;
                for ($i = fz_rand(0, 3); $i > 0; $i--) {
                    switch (fz_rand(0, 5)) {
                        case 0:
                            $key = $this->keyExpr();
                            $const = $const && $this->lastConst;
                            $items[] = $key . ' => ' . $this->expr($d1);
                            break;
                        case 1:
                            $items[] = (FZ_PHP74 ? '...$' : '$') . $this->readable();
                            $this->lastConst = false;
                            break;
                        default:
                            $items[] = $this->expr($d1);
                    }
                    $const = $const && $this->lastConst;
                }
                $e = '[' . implode(', ', $items) . ']';
                break;
            case 'dim':
                $e = $this->dimExpr($d1);
                break;
            case 'isset':
                if (fz_chance(50)) {
                    $e = 'isset(' . $this->dimExpr($d1) . ')';
                } else {
                    $e = 'empty(' . $this->expr($d1) . ')';
                    $const = $this->lastConst;
                }
                break;
            case 'interp':
                $e = '"<{$' . $this->readable() . '}|$' . $this->readable() . '>"';
                break;
            case 'meta':
                $e = fz_pick(['func_num_args()', 'count(func_get_args())', '__LINE__', '__FUNCTION__', '(PHP_VERSION_ID > 70000)']);
                $const = strpos($e, 'func') === false;
                break;
            case 'catch':
                $c = '$' . $catch;
                $e = fz_pick([$c . '->getMessage()', $c . '->getCode()', "get_class($c)", $c . '->getLine()', "($c instanceof \\Error)"]);
                break;
            case 'object':
                $e = fz_pick(['count($o0)', 'is_object($o0)', 'isset($o0->p1)', '($o0->p0 ?? null)', '(array) $o0',
                    'json_encode($o0)', '($o0 instanceof \ArrayObject)', 'iterator_to_array($o0)']);
                break;
            default:
                $e = fz_pick(['is_resource($h0)', 'gettype($h0)', 'ftell($h0)', 'feof($h0)']);
        }
        $this->lastConst = $const;
        return $e;
    }

    private function dimExpr(int $d): string
    {
        $e = '$' . $this->readable() . '[' . $this->keyExpr() . ']';
        if (fz_chance(30)) {
            $e .= '[' . $this->keyExpr() . ']';
        }
        $this->lastConst = false;
        return $e;
    }

    private function call(int $d): string
    {
        $t = $this->templates[fz_rand(0, count($this->templates) - 1)];
        $const = true;
        $e = preg_replace_callback('/\b[EINKF]\b/', function ($m) use ($d, &$const) {
            switch ($m[0]) {
                case 'E': $s = $this->expr($d); break;
                case 'N': $s = $this->small($d); break;
                case 'I': $s = fz_chance(70) ? fz_int_lit(fz_rand(-3, 5)) : $this->small($d); break;
                case 'K': $s = $this->keyExpr(); break;
                default:
                    $this->lastConst = true;
                    $s = fz_str_lit(fz_pick(['%s|%s', '%d-%d', '%05.2f %s', '%x %b', "%'.10d %u", '%e %c', '%2$s %1$s']));
            }
            $const = $const && $this->lastConst;
            return $s;
        }, $t);
        /* a call of constant arguments may be evaluated by the compiler */
        $this->lastConst = $const;
        return $e;
    }

    /* what a return may give: also objects, handles and references */
    private function returnExpr(): string
    {
        switch (fz_rand(0, 14)) {
            case 0:
                /* two elements keep the reference alive after the return */
                $v = '&$' . $this->poolVar();
                return "[$v, " . ($this->loneRefs ? '' : "$v, ") . $this->expr(1) . ']';
            case 1: return 'get_defined_vars()';
            case 2: return 'new \ArrayObject(' . $this->expr(1) . ')';
            case 3: return '(object) ' . $this->expr(1);
            case 4: return $this->hasObject ? '[$o0 ?? null, $' . $this->readable() . ']' : 'new \stdClass';
            case 5: return $this->hasHandle ? '[$h0 ?? null]' : '[fopen("php://memory", "r")]';
            case 6: return '\Closure::fromCallable("strlen")';
            case 7: return 'func_get_args()';
            case 8: return '[$' . $this->readable() . ', ' . $this->expr(1) . ']';
            default: return $this->expr(0);
        }
    }
}

/* A plain value (no object, resource or reference) for a use binding. */
function fz_pure_value(int $depth)
{
    switch (mt_rand(0, $depth > 0 ? 5 : 3)) {
        case 0: return fz_rand_int();
        case 1: return fz_rand_string();
        case 2: return fz_rand_float();
        case 3: return [null, true, false][mt_rand(0, 2)];
        default:
            $a = [];
            for ($i = mt_rand(0, 4); $i > 0; $i--) {
                $v = fz_pure_value($depth - 1);
                if (mt_rand(0, 1)) {
                    /* after the largest key 8.0 throws where 7.x warns */
                    try {
                        $a[] = $v;
                    } catch (Error $e) {
                    }
                } else {
                    $a[eval('return ' . fz_key_lit() . ';')] = $v;
                }
            }
            return $a;
    }
}

/* ------------------------------------------------------------------------
 * Arguments: the body of a function that returns the argument array.
 */

final class FzArgsGen
{
    private $lines = [];
    private $vars = 0;
    private $shared = [];
    private $oddRate;
    private $refRate;
    private $loneRefs;

    /* $loneRefs: references are not kept by the builder's keeper, so each
     * is held by its element alone */
    public function __construct(int $oddRate, int $refRate, bool $loneRefs = false)
    {
        $this->oddRate = $oddRate;
        $this->refRate = $refRate;
        $this->loneRefs = $loneRefs;
    }

    /* $types: the declared type of each position ('' for none) */
    public function generate(int $count, array $types = []): string
    {
        $root = $this->newVar();
        $this->lines[] = "\$$root = [];";
        for ($i = 0; $i < $count; $i++) {
            $type = $types[min($i, count($types) - 1)] ?? '';
            $value = $type !== '' && fz_chance(85) ? $this->typed($type) : $this->value(0);
            $this->put($root, fz_chance(80) ? '' : fz_key_lit(), $value);
        }
        if (fz_chance(10)) {
            $this->put($root, fz_key_lit(), $this->value(0));
            $this->lines[] = "unset(\$$root" . '[' . fz_key_lit() . ']);';
        }
        $this->lines[] = "return \$$root;";
        return implode("\n", $this->lines) . "\n";
    }

    /* a value that a parameter of this type takes */
    private function typed(string $type): string
    {
        if ($type[0] === '?' && fz_chance(20)) {
            return 'null';
        }
        switch (ltrim($type, '?')) {
            case 'int': return fz_int_lit(fz_rand_int());
            case 'float': return fz_chance(20) ? fz_int_lit(fz_rand_int()) : fz_float_lit(fz_rand_float());
            case 'string': return fz_str_lit(fz_rand_string());
            case 'bool': return fz_chance(50) ? 'true' : 'false';
            case 'callable': return fz_str_lit(fz_pick(['strlen', 'strrev', 'is_int', 'max']));
            case 'array':
            case 'iterable': return $this->arrayValue(1);
            default: return $this->value(0);
        }
    }

    private function newVar(): string
    {
        return 'x' . $this->vars++;
    }

    /* the arrays whose next free key is gone (PHP_INT_MAX is used) */
    private $full = [];

    private function put(string $var, string $key, string $value): void
    {
        /* 8.0 throws on an append after the largest key */
        if ($key === '' && isset($this->full[$var]) && PHP_VERSION_ID >= 80000) {
            $key = 'PHP_INT_MIN';
        }
        if ($key === 'PHP_INT_MAX') {
            $this->full[$var] = true;
        }
        $this->lines[] = "\$$var" . '[' . $key . '] = ' . $value . ';';
    }

    /* source of a value: a literal, a variable, or '&$var' */
    private function value(int $depth): string
    {
        if (fz_chance($this->oddRate)) {
            $odd = $this->newVar();
            switch (fz_rand(0, 5)) {
                case 0: $this->lines[] = "\$$odd = new \\stdClass;"; break;
                case 1: $this->lines[] = "\$$odd = new \\ArrayObject([1, 2]);"; break;
                case 2: $this->lines[] = "\$$odd = fopen('php://memory', 'r');"; break;
                case 3: $this->lines[] = "\$$odd = fopen('php://memory', 'r'); fclose(\$$odd);"; break;
                case 4: $this->lines[] = "\$$odd = function () { return 1; };"; break;
                default: $this->lines[] = "\$$odd = (object) ['a' => 1];";
            }
            return "\$$odd";
        }
        if (fz_chance($this->refRate)) {
            $target = $this->newVar();
            $inner = $this->value($depth + 1);
            $this->lines[] = "\$$target = $inner;";
            if (!$this->loneRefs) {
                $this->lines[] = "\$GLOBALS['fz_keep'][] = &\$$target;";
            }
            return "&\$$target";
        }
        if ($this->shared && fz_chance(10)) {
            return '$' . fz_pick($this->shared);
        }
        if ($depth < 5 && fz_chance($depth === 0 ? 45 : 25)) {
            return $this->arrayValue($depth + 1);
        }
        if (fz_chance(2)) {
            return fz_pick(['str_repeat("ab", 40000)', 'range(1, 3000)', 'array_fill(0, 500, "x")']);
        }
        return fz_chance(8) ? fz_array_lit(1) : fz_scalar_lit();
    }

    private function arrayValue(int $depth): string
    {
        $var = $this->newVar();
        $this->lines[] = "\$$var = [];";
        $keys = [];
        for ($i = fz_rand(0, $depth > 3 ? 2 : 6); $i > 0; $i--) {
            $key = fz_chance(60) ? '' : fz_key_lit();
            $this->put($var, $key, $this->value($depth));
            if ($key !== '') {
                $keys[] = $key;
            }
        }
        foreach ($keys as $key) {
            if (fz_chance(20)) {
                $this->lines[] = "unset(\$$var" . "[$key]);";
            }
        }
        if (fz_chance(10) && !(isset($this->full[$var]) && PHP_VERSION_ID >= 80000)) {
            /* the next free key stays above the largest key */
            $last = function_exists('array_key_last') ? 'array_key_last' : 'fz_last_key';
            $this->lines[] = "\$$var" . '[] = 0; unset($' . $var . "[$last(\$$var)]);";
        }
        if (fz_chance(30)) {
            $this->shared[] = $var;
        }
        return "\$$var";
    }
}

/* ------------------------------------------------------------------------
 * Adversarial kinds: sources and programs of the cases that target copy
 * steps, compiled calls and sharing.
 */

/* A clash: the owner's function NAME, the worker's different NAME (with
 * @F@ for its own name), and a job that calls NAME and GONE (a function the
 * owner alone has). Parameters a call passes by reference on either side
 * get variables only. */
function fz_clash_sources(string $name, string $gone): array
{
    $ownerRefs = [];
    $ownerParams = [];
    for ($i = 0, $n = fz_rand(0, 3); $i < $n; $i++) {
        $ownerRefs[$i] = fz_chance(30);
        $ownerParams[] = ($ownerRefs[$i] ? '&' : '') . "\$o$i = null";
    }
    $owner = "function $name(" . implode(', ', $ownerParams) . ") { return 'owner ' . mt_rand(1, 1); }\n"
        . "function $gone() { return 'owner ' . mt_rand(1, 1); }\n";

    $workerRefs = [];
    $params = [];
    $body = [];
    for ($i = 0, $n = fz_rand(0, 4); $i < $n; $i++) {
        $workerRefs[$i] = fz_chance(30);
        $params[] = ($workerRefs[$i] ? '&' : '') . "\$p$i = " . ($workerRefs[$i] ? 'null' : fz_scalar_lit());
        $body[] = "\$out[] = \$p$i;";
        if ($workerRefs[$i]) {
            $body[] = "\$p$i = [\$p$i, 'w$i'];";
        }
    }
    $variadic = fz_chance(25);
    if ($variadic) {
        $params[] = '...$more';
        $body[] = '$out[] = $more;';
    }
    $locals = fz_pick([0, 2, 40, 600, 4000]);
    $localSrc = '';
    for ($i = 0; $i < $locals; $i++) {
        $localSrc .= "\$l$i = " . ($i * 3) . '; ';
    }
    if (fz_chance(30)) {
        /* a call of itself, one level down */
        $body[] = 'static $depth = 0; if ($depth < 1) { $depth++; $out[] = @F@(); $depth--; }';
    }
    $last = $locals ? '$l' . ($locals - 1) : 'null';
    $worker = "function @F@(" . implode(', ', $params) . ") { $localSrc\$out = [func_num_args()]; "
        . implode(' ', $body) . " return [\$out, $last]; }\n";

    $arity = max(count($ownerRefs), count($workerRefs)) + 1;
    $call = function (bool $inLoop, int $depth) use (&$call, $name, $ownerRefs, $workerRefs, $arity): string {
        $args = [];
        for ($i = 0, $m = fz_rand(0, $arity); $i < $m; $i++) {
            if (!empty($ownerRefs[$i]) || !empty($workerRefs[$i])) {
                $args[] = fz_pick(['$a', '$b["k"]', '$b["new"]', '$x', '$b[1][2]']);
            } elseif ($depth < 1 && fz_chance(15)) {
                $args[] = $call($inLoop, $depth + 1);
            } else {
                $args[] = fz_pick(array_merge(['$x', '$a', fz_scalar_lit(), fz_scalar_lit()], $inLoop ? ['$i'] : []));
            }
        }
        return "$name(" . implode(', ', $args) . ')';
    };
    $stmts = [];
    for ($i = 0, $n = fz_rand(1, 4); $i < $n; $i++) {
        switch (fz_rand(0, 4)) {
            case 0: $stmts[] = '$r[] = ' . $call(false, 0) . ';'; break;
            case 1: $stmts[] = 'for ($i = 0; $i < 3; $i++) { $r[] = ' . $call(true, 0) . '; }'; break;
            case 2: $stmts[] = '$r[] = [' . $call(false, 0) . ', ' . $call(false, 0) . '];'; break;
            case 3: $stmts[] = "try { \$r[] = $gone(); } catch (\\Error \$e) { \$r[] = get_class(\$e); }"; break;
            default: $stmts[] = '$r[] = ' . $call(false, 0) . ';';
        }
    }
    $job = "return function (\$x, \$y) {\n    \$a = \$x;\n    \$b = ['k' => \$y];\n    \$r = [];\n    "
        . implode("\n    ", $stmts) . "\n    return [\$r, \$a, \$b];\n};\n";
    /* a position one side takes by reference and the other by value */
    $mixed = false;
    for ($i = 0; $i < $arity; $i++) {
        $mixed = $mixed || !empty($ownerRefs[$i]) !== !empty($workerRefs[$i]);
    }
    return ['owner' => $owner, 'worker' => $worker, 'job' => $job, 'mixed' => $mixed];
}

/* Functions the compiler turns into instructions, which a worker may
 * disable; call_user_func() and casts are left out. */
const FZ_COMPILED = ['strlen', 'count', 'is_array', 'is_int', 'gettype', 'defined', 'func_get_args',
    'func_num_args', 'get_class', 'in_array', 'array_key_exists', 'is_null', 'is_string'];

/* A job whose steps call those by their literal names on its parameters
 * (never on literals, which the compiler may evaluate), each step with the
 * last error it raised. */
function fz_disabled_ops_job(): string
{
    $exprs = [
        'strlen($s)', 'strlen($s) + 1', 'strlen($s . "tail")', 'strlen($nothing)', 'count($a)', 'count($a) . "!"',
        'count($a, COUNT_RECURSIVE)', 'is_array($a)', '(is_array($s) ? "y" : "n")', 'is_int($n)', '(is_int($n) + 1)',
        'gettype($s)', 'gettype($a) === null', 'defined("FZ_NOT_DEFINED_ANYWHERE")', 'func_get_args()',
        'array_slice(func_get_args(), 1)', 'func_num_args()', 'get_class(new \ArrayObject([]))',
        'in_array($s, ["abc", "x"])', 'in_array($n, [1, 2, 3], true)', 'array_key_exists(0, $a)',
        'array_key_exists("k", $a)', 'is_null($s)', '(is_null($n) ? 1 : 2)', 'is_string($s)', 'strrev($s)',
        '[strlen($s), count($a), gettype($n)]', 'str_repeat("ab", 2)',
    ];
    $steps = [];
    for ($i = 0, $n = fz_rand(2, 7); $i < $n; $i++) {
        $e = fz_pick($exprs);
        $steps[] = fz_chance(20)
            ? "if ($e) { \$r[] = ['then', error_get_last()['message'] ?? null]; } else { \$r[] = ['else', error_get_last()['message'] ?? null]; } error_clear_last();"
            : "\$r[] = [$e, error_get_last()['message'] ?? null]; error_clear_last();";
    }
    return "return function (\$s, \$a, \$n) {\n    error_clear_last();\n    \$r = [];\n    "
        . implode("\n    ", $steps) . "\n    return \$r;\n};\n";
}

/* A sharing program: levels from the leaf up, each a list of
 * [key, kind, value] with kind 'a' (the array below), 's' (the side array)
 * or 'v' (the scalar value). */
function fz_shared_program(int $depth): array
{
    $program = [];
    for ($d = 0; $d < $depth; $d++) {
        $keys = [0, 1, 2, 3, 7, 'k0', 'k1', 'k2', 'w'];
        shuffle($keys);
        $level = [];
        $n = fz_rand(1, 4);
        $as = fz_chance(70) ? 2 : fz_rand(1, 3);
        for ($i = 0; $i < $n || $as > 0; $i++) {
            if ($as > 0 && ($i >= $n - 1 || fz_chance(60))) {
                $level[] = [$keys[$i], 'a', null];
                $as--;
            } else {
                $level[] = [$keys[$i], fz_chance(40) ? 's' : 'v', fz_pure_value(0)];
            }
        }
        $program[] = $level;
    }
    return $program;
}

/* the number of places a built value has: how large an unshared copy is */
function fz_shared_size(array $program, int $side): float
{
    $size = 1.0;
    foreach ($program as $level) {
        $next = 1.0;
        foreach ($level as $slot) {
            $next += $slot[1] === 'a' ? $size : ($slot[1] === 's' ? $side : 1);
        }
        $size = $next;
    }
    return $size;
}
