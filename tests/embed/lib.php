<?php
// Functions of the caller that its jobs call: the worker loads them too.

function embed_twice(int $n): int
{
    return 2 * $n;
}

function embed_join(array $parts, string $glue = '-'): string
{
    return implode($glue, $parts);
}

function embed_bump(array &$counts, string $key): void
{
    $counts[$key] = ($counts[$key] ?? 0) + 1;
}
