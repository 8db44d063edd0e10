--TEST--
openssl in jobs on several runtimes at once: ciphers, digests, random bytes and a key pair, as in the caller; a key made in a job signs for the caller
--SKIPIF--
<?php require __DIR__ . '/ext_calls.inc'; if ($skip = ext_missing(['openssl'])) die($skip); ?>
--FILE--
<?php
require __DIR__ . '/ext_calls.inc';
/* The first key made in a process adds the OIDs of openssl.cnf to
 * OpenSSL's process-wide table, testing for each whether it is there
 * first: threads making their first keys at once can race there, and the
 * loser fails ("Problem creating object"), as in any threaded server. One
 * key made before the runtimes start fills the table. */
openssl_pkey_new(['private_key_bits' => 1024]);
$key = str_repeat("\x42", 32);
$iv = str_repeat("\x07", 16);
ext_compare([
    'ciphers' => [function ($text, $key, $iv) {
        $out = [];
        foreach (['aes-256-cbc', 'aes-128-ctr', 'chacha20'] as $cipher) {
            $sealed = openssl_encrypt($text, $cipher, $key, 0, $iv);
            $out[$cipher] = [$sealed, openssl_decrypt($sealed, $cipher, $key, 0, $iv) === $text];
        }
        $sealed = openssl_encrypt($text, 'aes-256-gcm', $key, OPENSSL_RAW_DATA, substr($iv, 0, 12), $tag);
        $out['gcm'] = [bin2hex($sealed), bin2hex($tag), openssl_decrypt($sealed, 'aes-256-gcm', $key, OPENSSL_RAW_DATA, substr($iv, 0, 12), $tag)];
        $out['bad tag'] = openssl_decrypt($sealed, 'aes-256-gcm', $key, OPENSSL_RAW_DATA, substr($iv, 0, 12), str_repeat("\0", 16));
        $out['cipher iv length'] = openssl_cipher_iv_length('aes-256-cbc');
        return $out;
    }, ['a secret line, in several blocks of cipher text', $key, $iv]],
    'digests' => [function ($text) {
        $out = [];
        foreach (['sha256', 'sha512', 'md5', 'sha3-256'] as $digest) {
            $out[$digest] = openssl_digest($text, $digest);
        }
        $out['pbkdf2'] = bin2hex(openssl_pbkdf2('password', 'salt', 16, 1000, 'sha256'));
        $out['in the list'] = in_array('sha256', openssl_get_md_methods());
        return $out;
    }, ['brenvix']],
    'random bytes' => [function () {
        $a = openssl_random_pseudo_bytes(32, $strong);
        $b = openssl_random_pseudo_bytes(32);
        return [strlen($a), $strong, $a !== $b];
    }, []],
    'key pair' => [function ($data) {
        $key = openssl_pkey_new(['private_key_bits' => 2048, 'private_key_type' => OPENSSL_KEYTYPE_RSA]);
        $details = openssl_pkey_get_details($key);
        openssl_sign($data, $signature, $key, OPENSSL_ALGO_SHA256);
        openssl_public_encrypt($data, $sealed, $details['key']);
        openssl_private_decrypt($sealed, $opened, $key);
        return [$details['bits'], openssl_verify($data, $signature, $details['key'], OPENSSL_ALGO_SHA256), $opened === $data];
    }, ['signed text']],
    'errors' => [function () {
        while (openssl_error_string() !== false);
        $bad = openssl_pkey_get_public('not a key');
        return [$bad, openssl_error_string() !== false, @openssl_encrypt('x', 'no-such-cipher', 'k')];
    }, []],
]);

echo "-- a key pair made in a job, its signature checked by the caller\n";
$runtimes = [new brenvix\Runtime(), new brenvix\Runtime(), new brenvix\Runtime()];
$make = function ($data) {
    $key = openssl_pkey_new(['private_key_bits' => 2048, 'private_key_type' => OPENSSL_KEYTYPE_RSA]);
    openssl_pkey_export($key, $private);
    openssl_sign($data, $signature, $key, OPENSSL_ALGO_SHA256);
    return [$private, openssl_pkey_get_details($key)['key'], $signature];
};
$futures = [];
foreach ($runtimes as $i => $r) {
    $futures[] = $r->run($make, ["data of $i"]);
}
$publics = [];
foreach ($futures as $i => $future) {
    list($private, $public, $signature) = $future->value();
    $publics[] = $public;
    openssl_sign("data of $i", $own, openssl_pkey_get_private($private), OPENSSL_ALGO_SHA256);
    var_dump(openssl_verify("data of $i", $signature, $public, OPENSSL_ALGO_SHA256), $own === $signature);
}
var_dump(count(array_unique($publics)));
foreach ($runtimes as $r) {
    $r->close();
}
?>
--EXPECT--
ciphers: {"aes-256-cbc":["IGdBOuSA25+e/sEpyj8Q9MtTNJG0YGkLtTjuJMTZqTKQ5ZxCiUwCLXlLsoGIfw5t",true],"aes-128-ctr":["niRQ7qDOrZMbKbi6WSPK0Re0cxOLjDGTGsu7/WwhFwOgXofzWRXJbO1NzjGTeAY=",true],"chacha20":["kcnevJ2ABR5PBvgs1KdDTdmNGRgvL/eK1fW6Z78yXiJ1xZHmtiJwy498NN59EV4=",true],"gcm":["19c22ec9d683178f0338855eb87706159b7a7c588bb03a240c545d3f754e73070f877cf017da0525228465fcbfe714","bec6229ffe37472ede4bd91946d0d250","a secret line, in several blocks of cipher text"],"bad tag":false,"cipher iv length":16}
digests: {"sha256":"82b31025229371b65405aea180dad40edc68a6de24aecbf30315771b91ae828e","sha512":"d136b104193e852e93899b51fe63fbe3d59c4d0e71e61123a3eef081b913dabc80ce90fa78cdc2d2971e113ec240ef60b87fb36abee089e1248944e2fffcb316","md5":"33177e61961490b1174a136c6dad3983","sha3-256":"36dc2056b2ef15dd0989509e5eafd2e96a328ffdabc4a58634f5bf0a0d40de73","pbkdf2":"632c2812e46d4604102ba7618e9d6d7d","in the list":true}
random bytes: [32,true,true]
key pair: [2048,1,true]
errors: [false,true,false]
-- a key pair made in a job, its signature checked by the caller
int(1)
bool(true)
int(1)
bool(true)
int(1)
bool(true)
int(3)
