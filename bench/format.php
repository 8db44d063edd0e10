<?php
// How the benchmark's reports write times and ratios.

function format_ns(?float $ns): string
{
    if ($ns === null) {
        return '—';
    }
    if ($ns < 1e3) {
        return sprintf('%.0f ns', $ns);
    }
    if ($ns < 1e6) {
        return sprintf('%.3g µs', $ns / 1e3);
    }
    if ($ns < 1e9) {
        return sprintf('%.3g ms', $ns / 1e6);
    }
    return sprintf('%.3g s', $ns / 1e9);
}

function format_ratio(?float $r): string
{
    if ($r === null) {
        return '—';
    }
    return $r >= 100 ? sprintf('%.0f', $r) : ($r >= 10 ? sprintf('%.1f', $r) : sprintf('%.2f', $r));
}
