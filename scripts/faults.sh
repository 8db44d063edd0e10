#!/usr/bin/env bash
# The fault cases: bailouts of every kind repeated on one runtime, runtimes
# dropped without close() or left open, and values that cannot cross or are
# pathological. Runs on the debug host (its leak report fails a case) and
# ends with "N passed, N failed".
#
#   scripts/faults.sh [ROUNDS]    bailouts per kind (default 10000)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ROUNDS=${1:-10000}
PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" debug | tail -n1)
PHP=$("$PHP_CONFIG" --php-binary)
SO=$("$BRENVIX_ROOT/scripts/build.sh" debug | tail -n1)
DIR=$BRENVIX_ROOT/tests/faults

passed=0
failed=0
run_case() {
    local name=$1; shift
    local out status
    say "fault case: $name"
    set +e
    out=$(timeout 3600 "$PHP" -n -d "extension=$SO" -d display_errors=1 "$@" 2>&1)
    status=$?
    set -e
    printf '%s\n' "$out"
    # the debug engine reports leaked request memory on stderr
    if [ "$status" -eq 0 ] && ! grep -q "memory leaks detected\|Freeing 0x" <<<"$out"; then
        passed=$((passed + 1))
    else
        say "fault case $name failed (status $status)"
        failed=$((failed + 1))
    fi
}

run_case values "$DIR/values.php"
run_case lifecycle "$DIR/lifecycle.php" 2000
run_case repeat "$DIR/repeat.php" "$ROUNDS"
printf '%s passed, %s failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
