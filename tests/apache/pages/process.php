<?php
// What a job does with the process's environment, locale and umask stays in
// its worker, which starts in the page's directory; the page and the other
// threads of the server keep their own.
require __DIR__ . '/lib.php';

$r = new brenvix\Runtime;
$locale = setlocale(LC_ALL, 0);
// The engine's umask() sets the mask for a moment to read it, which other
// threads would see: the page reads it as the job does.
preg_match('/^Umask:\s*([0-7]+)/m', file_get_contents('/proc/self/status'), $found);
$mask = octdec($found[1]);
$refused = function ($name, ...$args) {
    return [@$name(...$args), error_get_last()['message'] ?? null];
};

$cases = [
    'directory' => [$r->enter(function () { return getcwd(); }), getcwd()],
    'relative path' => [$r->enter(function () { return is_file('lib.php'); }), true],
    'putenv' => [$r->enter(function () { return [putenv('BRENVIX_PAGE=job'), getenv('BRENVIX_PAGE')]; }), [true, 'job']],
    'page getenv' => [getenv('BRENVIX_PAGE'), false],
    'apache_setenv' => [$r->enter($refused, ['apache_setenv', 'BRENVIX_PAGE', 'job']),
        [null, 'apache_setenv() cannot be used in a brenvix job']],
    'page apache_getenv' => [apache_getenv('BRENVIX_PAGE'), false],
    'setlocale' => [$r->enter(function () { return setlocale(LC_CTYPE, 'C.UTF-8'); }), 'C.UTF-8'],
    'job codeset' => [$r->enter(function () { return nl_langinfo(CODESET); }), 'UTF-8'],
    'page locale' => [setlocale(LC_ALL, 0), $locale],
    'umask' => [$r->enter($refused, ['umask', 0]), [null, 'umask() cannot change the mask of the process in a brenvix job']],
    'job umask' => [$r->enter(function () { return umask(); }), $mask],
    'no CLI streams' => [$r->enter(function () { return defined('STDOUT'); }), false],
    'close' => [$r->close(), null],
    'page locale after' => [setlocale(LC_ALL, 0), $locale],
];
report($cases);
