<?php
// Shared by the pages: each runs a table of cases and prints OK, or
// answers 500 with what differs (also written to the error log).

// Fatal errors the pages cause on purpose carry this tag.
const BRENVIX_EXPECTED = 'brenvix-apache: expected';

// The result of a call, or the class and message of what it threw.
function attempt(callable $call)
{
    try {
        return $call();
    } catch (Throwable $e) {
        return [get_class($e), $e->getMessage()];
    }
}

// $cases: name => [actual, expected]. $fatals: how many expected fatal
// errors one request of the page logs, told to the script in a header.
function report(array $cases, int $fatals = 0)
{
    header('X-Brenvix-Fatals: ' . $fatals);
    $wrong = [];
    foreach ($cases as $name => [$actual, $expected]) {
        if ($actual !== $expected) {
            $wrong[] = sprintf('%s: got %s, expected %s', $name,
                str_replace("\n", ' ', var_export($actual, true)),
                str_replace("\n", ' ', var_export($expected, true)));
        }
    }
    if (!$wrong) {
        echo "OK\n";
        return;
    }
    http_response_code(500);
    error_log('brenvix-apache WRONG ' . basename($_SERVER['SCRIPT_NAME']) . ': ' . implode(' | ', $wrong));
    echo "WRONG\n", implode("\n", $wrong), "\n";
}
