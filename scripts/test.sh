#!/usr/bin/env bash
# Run every test of brenvix. The last line of stdout is "N passed, N failed",
# summed over the gate's GoogleTest cases and the tests/*.phpt files; the
# exit status is nonzero when any failed.
#
#   scripts/test.sh [debug]              on the debug host (the default)
#   scripts/test.sh release              on the release host
#   scripts/test.sh --php-config PATH    on an existing thread-safe PHP
#   scripts/test.sh --valgrind [HOST]    also runs the .phpt files under
#                                        valgrind's memcheck (run-tests -m)
#   scripts/test.sh --helgrind [HOST]    also runs them under helgrind, the
#                                        thread-error detector
#
# Builds the host (scripts/host.sh) and the module (scripts/build.sh, from
# clean) first. Skipped .phpt files count neither way; leaked ones fail.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,16s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

VALGRIND=0
HELGRIND=0
HOST_ARGS=()
for arg in "$@"; do
    case $arg in
        -h|--help) usage ;;
        --valgrind) VALGRIND=1 ;;
        --helgrind) HELGRIND=1 ;;
        *) HOST_ARGS+=("$arg") ;;
    esac
done

PASSED=0
FAILED=0
LOGS=$BRENVIX_ROOT/build/logs
JOBS=$(nproc 2>/dev/null || echo 2)

# Whatever happens, the last line is the count.
finish() {
    local status=$?
    if [ "$status" -ne 0 ] && [ "$FAILED" -eq 0 ]; then
        FAILED=1    # stopped before any test could fail: count the stop
    fi
    printf '%s passed, %s failed\n' "$PASSED" "$FAILED"
    [ "$FAILED" -eq 0 ] || exit 1
}
trap finish EXIT

start=$(now)
PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" "${HOST_ARGS[@]}" | tail -n1)
PHP=$("$PHP_CONFIG" --php-binary)
[ -x "$PHP" ] || die "$PHP_CONFIG names no runnable PHP binary ($PHP)"
SO=$("$BRENVIX_ROOT/scripts/build.sh" "${HOST_ARGS[@]}" | tail -n1)
BUILD=$(dirname "$(dirname "$SO")")
FLAVOUR=$(basename "$BUILD")
mkdir -p "$LOGS"

# --- the gate's GoogleTest cases ---------------------------------------------

run_gtest() {
    local bin=$BUILD/gate_test log=$LOGS/$FLAVOUR-gtest.log total passed
    [ -f /usr/include/gtest/gtest.h ] || apt_install libgtest-dev
    say "building the gate tests"
    g++ -std=c++17 -Wall -Wextra -Werror -g -O1 -I"$BRENVIX_ROOT/src" \
        "$BRENVIX_ROOT"/tests/gate/*.cpp "$BRENVIX_ROOT/src/gate/gate.cpp" \
        -o "$bin" -lgtest_main -lgtest -pthread >"$LOGS/$FLAVOUR-gtest-build.log" 2>&1 || {
        cat "$LOGS/$FLAVOUR-gtest-build.log" >&2
        die "the gate tests do not build"
    }
    total=$("$bin" --gtest_list_tests | grep -c '^  ' || true)
    say "running $total gate tests"
    # A hung wait is a failure, not a hung run.
    timeout 600 "$bin" --gtest_color=no >"$log" 2>&1 || true
    grep -E '^\[  (FAILED|PASSED)  \]|Failure|^/.*: error' "$log" >&2 || show_tail "$log" 30
    passed=$(grep -c '^\[       OK \]' "$log" || true)
    PASSED=$((PASSED + passed))
    FAILED=$((FAILED + total - passed))
}

# --- the .phpt files -----------------------------------------------------------

# run_phpt NAME [RUN-TESTS OPTIONS...]: run tests/*.phpt, add up the results.
run_phpt() {
    local name=$1 run_tests results log out tests total passed skipped failed
    shift
    run_tests=$("$PHP_CONFIG" --prefix)/lib/php/build/run-tests.php
    [ -f "$run_tests" ] || run_tests=$BUILD/run-tests.php
    [ -f "$run_tests" ] || die "found no run-tests.php for $PHP_CONFIG"
    shopt -s nullglob
    tests=("$BRENVIX_ROOT"/tests/*.phpt)
    shopt -u nullglob
    if [ ${#tests[@]} -eq 0 ]; then
        say "no .phpt files in tests/"
        return
    fi
    results=$LOGS/$FLAVOUR-$name.results
    log=$LOGS/$FLAVOUR-$name.log
    # run-tests' own files (scripts, .out, .diff, .mem) go there, not beside
    # the tests, so that runs on several hosts can go on at once.
    out=$BUILD/$name
    rm -rf "$results" "$out"
    mkdir -p "$out"
    say "running ${#tests[@]} .phpt files ($name); log in build/logs/$(basename "$log")"
    # run-tests reads these from the environment; TEST_PHP_ARGS would split
    # paths with spaces, so the options are given on its command line.
    NO_INTERACTION=1 REPORT_EXIT_STATUS=1 TEST_PHP_EXECUTABLE=$PHP \
        "$PHP" -n "$run_tests" -P -q -n -d "extension=$SO" -j"$JOBS" \
        -W "$results" --show-diff --temp-source "$(cd "$BRENVIX_ROOT/tests" && pwd -P)" --temp-target "$out" \
        "$@" "${tests[@]}" </dev/null >"$log" 2>&1 || true
    [ -f "$results" ] || { show_tail "$log"; : >"$results"; }
    grep -v '^PASSED'$'\t' "$results" | sed "s|$BRENVIX_ROOT/||" >&2 || true
    total=${#tests[@]}
    passed=$(grep -c '^PASSED'$'\t' "$results" || true)
    skipped=$(grep -c '^SKIPPED'$'\t' "$results" || true)
    # Every other result (FAILED, LEAKED, BORKED, WARNED, ...) and every
    # test without a result fails.
    failed=$((total - passed - skipped))
    if [ "$failed" -gt 0 ]; then
        for f in "$out"/*.diff "$out"/*.mem; do
            [ -f "$f" ] || continue
            printf -- '----- %s -----\n' "${f#"$BRENVIX_ROOT"/}" >&2
            head -n 80 "$f" >&2
            echo >&2
        done
    fi
    say "$name: $passed passed, $failed failed, $skipped skipped"
    PASSED=$((PASSED + passed))
    FAILED=$((FAILED + failed))
}

run_gtest
run_phpt phpt
if [ "$VALGRIND" = 1 ]; then
    need_tools valgrind=valgrind
    vstart=$(now)
    # run-tests -m turns the engine's allocator off, so that memcheck sees
    # every block. Tracked allocation frees a request's blocks at its end, as
    # the engine's allocator does, so that a bailout does not read as a leak;
    # the plain run above reports request leaks. What is left to report is
    # every memory error and every lost persistent block.
    export USE_TRACKED_ALLOC=1
    export VALGRIND_OPTS="--leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40 --suppressions=$BRENVIX_ROOT/tests/valgrind.supp"
    run_phpt valgrind -m
    unset USE_TRACKED_ALLOC VALGRIND_OPTS
    say "the valgrind run took $(( $(now) - vstart ))s"
fi
if [ "$HELGRIND" = 1 ]; then
    need_tools valgrind=valgrind
    hstart=$(now)
    # Any report of a race or a lock-order problem fails the test.
    export USE_TRACKED_ALLOC=1
    export VALGRIND_OPTS="--num-callers=40"
    run_phpt helgrind -M helgrind
    unset USE_TRACKED_ALLOC VALGRIND_OPTS
    say "the helgrind run took $(( $(now) - hstart ))s"
fi
say "tests took $(( $(now) - start ))s in all"
