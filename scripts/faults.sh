#!/usr/bin/env bash
# The fault cases: bailouts of every kind repeated on one runtime, runtimes
# dropped without close() or left open, and values that cannot cross or are
# pathological. Each case runs once per opcache mode; the debug engine's
# leak report fails a case. Ends with "N passed, N failed".
#
#   scripts/faults.sh [--opcache=off|on|both] [HOST] [ROUNDS]
#
# HOST: debug (the default), release or full, optionally with
# --php 7.4 or --tarball PATH (a PHP source tarball to build the host from), or
# --php-config PATH (an existing thread-safe PHP). --opcache: without
# opcache, with it loaded and enabled for the CLI, or both (the default).
# ROUNDS: bailouts of each kind per mode; by default 300 x the number of
# cores (nproc), at least 1000 and at most 10000: 1000 on 2 cores, about
# 50 s a mode; the memory-limit kind takes most of it.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,15s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

OPCACHE=both
HOST_ARGS=()
positional=()
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --opcache=*) OPCACHE=${1#--opcache=} ;;
        *)
            if host_arg "$@"; then
                shift $((HOST_WORDS - 1))
            else
                positional+=("$1")
            fi
            ;;
    esac
    shift
done
MODES=$(opcache_modes "$OPCACHE")
[ ${#positional[@]} -le 1 ] || usage
ROUNDS=$(by_cores 300 1000 10000)
[ ${#positional[@]} -eq 0 ] || ROUNDS=${positional[0]}
[[ $ROUNDS =~ ^[0-9]+$ ]] && [ "$ROUNDS" -gt 0 ] || die "ROUNDS must be a positive whole number, not '$ROUNDS'"
default_flavour debug

use_host
build_module
# A copy of its own: another script may rebuild the module meanwhile.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/brenvix-faults.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SO=$(own_copy "$BUILT" "$WORK")
DIR=$BRENVIX_ROOT/tests/faults
HOST="PHP $("$PHP_CONFIG" --version) ($(basename "$PREFIX"))"

passed=0
failed=0
# run_case NAME PHP-OPTIONS... -- SCRIPT ARGS...
run_case() {
    local name=$1 out status start opts=()
    shift
    while [ "$1" != -- ]; do opts+=("$1"); shift; done
    shift
    say "fault case: $name on $HOST"
    start=$(now)
    set +e
    out=$(timeout 3600 "$PHP" -n -d "extension=$SO" -d display_errors=1 ${opts[@]+"${opts[@]}"} "$@" 2>&1)
    status=$?
    set -e
    printf '%s\n' "$out"
    # the debug engine reports leaked request memory on stderr
    if [ "$status" -eq 0 ] && ! grep -q "memory leaks detected\|Freeing 0x" <<<"$out"; then
        passed=$((passed + 1))
        say "fault case $name passed in $(( $(now) - start ))s"
    else
        say "fault case $name failed (status $status) in $(( $(now) - start ))s"
        failed=$((failed + 1))
    fi
}

for mode in $MODES; do
    mapfile -t opcache < <(opcache_args "$PHP_CONFIG" "$mode")
    o=(${opcache[@]+"${opcache[@]}"} --)
    run_case "values, opcache $mode" "${o[@]}" "$DIR/values.php"
    run_case "lifecycle, opcache $mode" "${o[@]}" "$DIR/lifecycle.php" 2000
    run_case "repeat ($ROUNDS rounds), opcache $mode" "${o[@]}" "$DIR/repeat.php" "$ROUNDS"
done
printf '%s passed, %s failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
