--TEST--
Random nested arrays cross into a job and back unchanged
--FILE--
<?php
mt_srand(20261222);

function random_scalar() {
    switch (mt_rand(0, 6)) {
        case 0: return null;
        case 1: return (bool) mt_rand(0, 1);
        case 2: return mt_rand(-1000, 1000);
        case 3: return mt_rand() / 7;
        case 4: return str_repeat(chr(mt_rand(0, 255)), mt_rand(0, 20));
        case 5: return "k" . mt_rand(0, 50);
        default: return PHP_INT_MIN + mt_rand(0, 3);
    }
}

function random_key() {
    switch (mt_rand(0, 4)) {
        case 0: return mt_rand(0, 20);
        case 1: return -mt_rand(1, 1000);
        case 2: return PHP_INT_MAX - mt_rand(0, 2);
        case 3: return "s" . mt_rand(0, 30);
        default: return chr(mt_rand(0, 255)) . "\0" . mt_rand();
    }
}

function random_array($depth, &$pool) {
    $a = [];
    $n = mt_rand(0, $depth > 3 ? 2 : 8);
    for ($i = 0; $i < $n; $i++) {
        $pick = mt_rand(0, 9);
        if ($pick < 2 && $depth < 6) {
            $value = random_array($depth + 1, $pool);
            $pool[] = $value;
        } elseif ($pick == 2 && $pool) {
            $value = $pool[mt_rand(0, count($pool) - 1)];   /* shared sub-array */
        } else {
            $value = random_scalar();
        }
        if (mt_rand(0, 2) && !array_key_exists(PHP_INT_MAX, $a)) {
            $a[] = $value;
        } else {
            $a[random_key()] = $value;
        }
    }
    foreach ($a as $k => $_) {
        if (mt_rand(0, 5) == 0) {
            unset($a[$k]);   /* hole */
        }
    }
    return $a;
}

/* the key of the last element */
function last_key($a) {
    end($a);
    return key($a);
}

/* the engine's own next key: one more than the largest integer key */
function next_key($a) {
    $ints = array_filter(array_keys($a), 'is_int');
    $max = $ints ? max($ints) : -1;
    return $max < 0 ? 0 : ($max == PHP_INT_MAX ? null : $max + 1);
}

$r = new brenvix\Runtime();
$bad = 0;
/* fewer under valgrind, which runs them a hundred times slower */
$rounds = getenv('USE_ZEND_ALLOC') === '0' ? 300 : 3000;
for ($round = 0; $round < $rounds; $round++) {
    $pool = [];
    $in = random_array(0, $pool);
    $out = $r->enter(function ($a, $b) { return [$a, $b, count($a)]; }, [$in, $in]);
    if ($out[0] !== $in || $out[1] !== $in || $out[2] !== count($in)
        || array_keys($out[0]) !== array_keys($in)) {
        $bad++;
        continue;
    }
    $expected = next_key($in);
    if ($expected !== null) {
        $out[0][] = 'appended';
        if (last_key($out[0]) !== $expected) {
            $bad++;
        }
    }
}
$r->close();
echo "rounds: ", $round === $rounds ? 'all' : $round, ", bad: $bad\n";
?>
--EXPECT--
rounds: all, bad: 0
