#!/usr/bin/env bash
# Run every test of brenvix. The last line of stdout is "N passed, N failed",
# summed over the gate's GoogleTest cases and every pass over the tests/*.phpt
# files; the exit status is nonzero when any failed.
#
#   scripts/test.sh [--valgrind[=SET]] [--helgrind[=SET]] [--opcache=MODE] [HOST-ARGS]
#
#   HOST-ARGS           those of scripts/host.sh: [--php 7.4 |
#                       --tarball PATH] [debug|release|full], or
#                       --php-config PATH; debug PHP 8.2 by default
#   --opcache=MODE      run each pass without opcache (off), with it (on),
#                       both ways (both, the default), with its tracing
#                       JIT (jit) or function JIT (jit-function), PHP 8
#                       only, or off, on and jit (all; on PHP 7 off and on)
#   --valgrind          also runs the .phpt files under valgrind's memcheck
#                       (run-tests -m)
#   --helgrind          also runs them under helgrind, the thread-error
#                       detector
#   SET                 the .phpt files of that pass: all of them (all, the
#                       default) or those tests/SET.list names
#   --only=GLOB         only the .phpt files whose names match GLOB
#                       (--only='enter_*'), in every pass
#   --checked-opcache=MODE  the opcache modes of the valgrind and helgrind
#                       passes alone (those of --opcache by default)
#
# Builds the host (scripts/host.sh) and the module (scripts/build.sh, from
# clean) first. Skipped .phpt files count neither way; leaked ones fail.
# Logs are build/logs/<host>-<pass>[-opcache|-jit|-jit-function].log
# (7.1-debug-valgrind-opcache.log).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,27s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

VALGRIND=
HELGRIND=
OPCACHE=both
CHECKED_OPCACHE=
ONLY='*'
HOST_ARGS=()
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --valgrind) VALGRIND=all ;;
        --valgrind=*) VALGRIND=${1#--valgrind=} ;;
        --helgrind) HELGRIND=all ;;
        --helgrind=*) HELGRIND=${1#--helgrind=} ;;
        --opcache=*) OPCACHE=${1#--opcache=} ;;
        --only=*) ONLY=${1#--only=} ;;
        --checked-opcache=*) CHECKED_OPCACHE=${1#--checked-opcache=} ;;
        --opcache) [ $# -ge 2 ] || usage; OPCACHE=$2; shift ;;
        *)
            words=$(host_arg_words "$1")
            if [ "$words" = 0 ] || [ $# -lt "$words" ]; then
                say "unknown argument: $1"
                usage
            fi
            HOST_ARGS+=("${@:1:$words}")
            shift $((words - 1))
            ;;
    esac
    shift
done
opcache_modes "$OPCACHE" >/dev/null
opcache_modes "${CHECKED_OPCACHE:-$OPCACHE}" >/dev/null
for set in $VALGRIND $HELGRIND; do
    [ "$set" = all ] || [ -f "$BRENVIX_ROOT/tests/$set.list" ] || die "no list of tests tests/$set.list"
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
MODES=$(opcache_modes "$OPCACHE" "$PHP_CONFIG")
CHECKED_MODES=$(opcache_modes "${CHECKED_OPCACHE:-$OPCACHE}" "$PHP_CONFIG")
SO=$("$BRENVIX_ROOT/scripts/build.sh" "${HOST_ARGS[@]}" | tail -n1)
BUILD=$(dirname "$(dirname "$SO")")
FLAVOUR=$(basename "$BUILD")
# The full hosts' database tests start a MariaDB server of their own; they
# skip without it.
case $FLAVOUR in
    *-full) (apt_install mariadb-server) || say "no mariadb-server: the MariaDB tests skip" ;;
esac
mkdir -p "$LOGS"
# run-tests writes each test's script beside the test: a copy of tests/ in
# the host's build directory lets runs on several hosts go on at once.
TESTS=$BUILD/tests
rm -rf "$TESTS"
mkdir -p "$TESTS"
cp "$BRENVIX_ROOT"/tests/*.inc "$TESTS/" 2>/dev/null || true
for f in "$BRENVIX_ROOT"/tests/*.phpt; do
    # shellcheck disable=SC2053
    [[ $(basename "$f" .phpt) == $ONLY || $(basename "$f") == $ONLY ]] && cp "$f" "$TESTS/"
done
TESTS=$(cd "$TESTS" && pwd -P)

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

RUN_TESTS=$("$PHP_CONFIG" --prefix)/lib/php/build/run-tests.php
[ -f "$RUN_TESTS" ] || die "found no run-tests.php in $("$PHP_CONFIG" --prefix)/lib/php/build"

# runner_has OPTION: the host's run-tests.php knows that option (7.1's has no
# -j, -W, -M nor --show-diff).
runner_has() { grep -q "case '$1':" "$RUN_TESTS"; }

# 7.4's run-tests hands each worker 33 tests at a time (5 with --shuffle), so
# under valgrind a few workers run most tests while the others idle; 8.x's
# hands a valgrind pass's tests out one by one.
runner_batches() { runner_has --shuffle && ! grep -q maxBatchSize "$RUN_TESTS"; }

# results_of_log LOG: the results a run-tests without -W printed, in the
# lines -W writes ("PASSED<tab>/path/to/test.phpt"). Progress lines end in a
# carriage return, so the result may follow one on the same line.
results_of_log() {
    tr '\r' '\n' <"$1" | awk '
        $1 ~ /^(PASS|FAIL|SKIP|BORK|WARN|LEAK|XFAIL)(&[A-Z]+)*$/ &&
        match($0, /\[[^][]*\.phpt\]/) {
            file = substr($0, RSTART + 1, RLENGTH - 2)
            result = $1 == "PASS" ? "PASSED" : $1 == "SKIP" ? "SKIPPED" : $1
            print result "\t" file
        }'
}

# valgrind_wrapper DIR TOOL: a valgrind in DIR that runs TOOL where run-tests
# asks for memcheck, for runners without -M.
valgrind_wrapper() {
    local real
    real=$(command -v valgrind)
    mkdir -p "$1"
    cat >"$1/valgrind" <<EOF
#!/usr/bin/env bash
args=()
for a in "\$@"; do
    [ "\$a" = --tool=memcheck ] && a=--tool=$2
    args+=("\$a")
done
exec $real "\${args[@]}"
EOF
    chmod +x "$1/valgrind"
}

# run_tests_in LOG RESULTS TEMP-TARGET OPTIONS-AND-TESTS...: one run-tests.
run_tests_in() {
    local log=$1 results=$2 target=$3
    shift 3
    local opts=(-P -q -n -d "extension=$SO")
    runner_has W && opts+=(-W "$results")
    runner_has --show-diff && opts+=(--show-diff)
    mkdir -p "$target"
    # run-tests reads these from the environment; TEST_PHP_ARGS would split
    # paths with spaces, so the options are given on its command line.
    # run-tests' other files (.out, .diff, .mem) go to the target
    # directory, one for each pass.
    NO_INTERACTION=1 REPORT_EXIT_STATUS=1 TEST_PHP_EXECUTABLE=$PHP \
        "$PHP" -n "$RUN_TESTS" "${opts[@]}" \
        --temp-source "$TESTS" --temp-target "$target" \
        "$@" </dev/null >"$log" 2>&1 || true
    runner_has W || results_of_log "$log" >"$results"
}

# test_files SET: the .phpt files of SET, one a line: every one for all,
# else those named in tests/SET.list (one name a line, # for comments).
test_files() {
    local name
    if [ "$1" = all ]; then
        find "$TESTS" -maxdepth 1 -name '*.phpt' | LC_ALL=C sort
        return
    fi
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$BRENVIX_ROOT/tests/$1.list" | grep . | while read -r name; do
        [ -f "$BRENVIX_ROOT/tests/$name" ] || die "tests/$1.list names $name, which is not in tests/"
        [ -f "$TESTS/$name" ] || continue    # left out by --only
        printf '%s\n' "$TESTS/$name"
    done
}

# run_phpt NAME MODE SET [RUN-TESTS OPTIONS...]: run the .phpt files of SET
# with opcache off or on, add up the results.
run_phpt() {
    local name=$1 mode=$2 set=$3 label results log out tests list total passed skipped failed
    local opts=() tool= valgrind= i n retried
    shift 3
    tests=()
    list=$(test_files "$set") || exit 1
    [ -z "$list" ] || mapfile -t tests <<<"$list"
    if [ ${#tests[@]} -eq 0 ]; then
        say "no .phpt files in tests/ ($set)"
        return
    fi
    label=$name$(opcache_label "$mode")
    results=$LOGS/$FLAVOUR-$label.results
    log=$LOGS/$FLAVOUR-$label.log
    out=$BUILD/$label
    rm -rf "$results" "$out"
    mkdir -p "$out"
    while [ $# -gt 0 ]; do
        case $1 in -m | -M) valgrind=1 ;; esac
        if [ "$1" = -M ] && ! runner_has M; then
            tool=$2
            opts+=(-m)
            shift 2
            continue
        fi
        opts+=("$1")
        shift
    done
    local extra line
    extra=$(opcache_args "$PHP_CONFIG" "$mode")
    while IFS= read -r line; do
        [ -z "$line" ] || opts+=("$line")
    done <<<"$extra"
    # Shared memory read-only outside opcache's own writes: a write into a
    # cached script's data faults where it happens. Not with the JIT:
    # opcache makes the memory read-only again after a script is cached,
    # outside its lock, for the whole process, so a worker caching a file
    # faults the owner's JIT as it writes a trace under the lock (8.2's
    # tracing JIT, every time with concurrent jobs that include a file).
    case $mode in
        off|jit*) ;;
        *) opts+=(-d opcache.protect_memory=1) ;;
    esac
    say "running ${#tests[@]} .phpt files ($label$([ "$set" = all ] || echo ", those of tests/$set.list")); log in build/logs/$(basename "$log")"
    (
        if [ -n "$tool" ]; then
            valgrind_wrapper "$out/.bin" "$tool"
            PATH=$out/.bin:$PATH
        fi
        if runner_has j; then
            [ -n "$valgrind" ] && runner_batches && opts+=(--shuffle)
            run_tests_in "$log" "$results" "$out" "${opts[@]}" -j"$JOBS" "${tests[@]}"
        else
            # One run-tests for each of $JOBS groups of tests, at once.
            n=$(( JOBS < ${#tests[@]} ? JOBS : ${#tests[@]} ))
            for ((i = 0; i < n; i++)); do
                local group=()
                local k
                for ((k = i; k < ${#tests[@]}; k += n)); do group+=("${tests[k]}"); done
                run_tests_in "$out/group-$i.log" "$out/group-$i.results" "$out/group-$i" \
                    "${opts[@]}" "${group[@]}" &
            done
            wait
            for ((i = 0; i < n; i++)); do
                printf -- '===== group %s of %s =====\n' "$((i + 1))" "$n"
                cat "$out/group-$i.log"
            done >"$log"
            cat "$out"/group-*.results >"$results" 2>/dev/null || true
        fi
    )
    [ -s "$results" ] || { show_tail "$log"; : >"$results"; }
    grep -v '^PASSED'$'\t' "$results" | sed "s|$TESTS/|tests/|" >&2 || true
    total=${#tests[@]}
    passed=$(grep -c '^PASSED'$'\t' "$results" || true)
    skipped=$(grep -c '^SKIPPED'$'\t' "$results" || true)
    # 8.x's run-tests runs a failed test once more where it calls sleep(),
    # usleep() or microtime() (or says "timed out"), and one that passes
    # then is WARNED: it passes here too, named in the log as retried.
    retried=$(grep -c '^WARNED'$'\t' "$results" || true)
    [ "$retried" -eq 0 ] || say "$label: $retried passed on retry (WARNED above)"
    passed=$((passed + retried))
    # Every other result (FAILED, LEAKED, BORKED, ...) and every test
    # without a result fails.
    failed=$((total - passed - skipped))
    if [ "$failed" -gt 0 ]; then
        find "$out" \( -name '*.diff' -o -name '*.mem' \) -type f | sort | while read -r f; do
            printf -- '----- %s -----\n' "${f#"$BRENVIX_ROOT"/}" >&2
            head -n 80 "$f" >&2
            echo >&2
        done
    fi
    say "$label: $passed passed, $failed failed, $skipped skipped"
    PASSED=$((PASSED + passed))
    FAILED=$((FAILED + failed))
}

# each_mode MODES NAME SET [RUN-TESTS OPTIONS...]: run_phpt once per opcache
# mode of MODES.
each_mode() {
    local mode
    for mode in $1; do
        run_phpt "$2" "$mode" "${@:3}"
    done
}

# Heavy tests scale their loads by BRENVIX_TEST_LOAD, in percent: all of
# it in the plain passes; under valgrind, on fewer than 8 cores, 13 a core
# (at least 25). Set in the environment, it holds for every pass.
PLAIN_LOAD=${BRENVIX_TEST_LOAD:-100}
# The database servers tests start are not what the checked passes check,
# and they crawl under valgrind.
SKIP_CHILDREN=--trace-children-skip='*/mariadbd,*/mysqld,*/mariadb-install-db,*/mysql_install_db'
VALGRIND_LOAD=${BRENVIX_TEST_LOAD:-$(by_cores 13 25 100)}
# lib.sh's scheduling choice, kept under each pass's own options
VALGRIND_BASE=${VALGRIND_OPTS:-}

run_gtest
export BRENVIX_TEST_LOAD=$PLAIN_LOAD
each_mode "$MODES" phpt all
export BRENVIX_TEST_LOAD=$VALGRIND_LOAD
if [ -n "$VALGRIND" ]; then
    need_tools valgrind=valgrind
    vstart=$(now)
    # run-tests -m turns the engine's allocator off, so that memcheck sees
    # every block. Tracked allocation (7.4) frees a request's blocks at its
    # end, as the engine's allocator does, so that a bailout does not read as
    # a leak; the plain run above reports request leaks. What is left to
    # report is every memory error and every lost persistent block.
    export USE_TRACKED_ALLOC=1
    export VALGRIND_OPTS="$VALGRIND_BASE --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40 --suppressions=$BRENVIX_ROOT/tests/valgrind.supp $SKIP_CHILDREN"
    each_mode "$CHECKED_MODES" valgrind "$VALGRIND" -m
    unset USE_TRACKED_ALLOC VALGRIND_OPTS
    say "the valgrind runs (load $VALGRIND_LOAD%) took $(( $(now) - vstart ))s"
fi
if [ -n "$HELGRIND" ]; then
    need_tools valgrind=valgrind
    hstart=$(now)
    # Any report of a race or a lock-order problem fails the test.
    export USE_TRACKED_ALLOC=1
    export VALGRIND_OPTS="$VALGRIND_BASE --num-callers=40 --suppressions=$BRENVIX_ROOT/tests/helgrind.supp $SKIP_CHILDREN"
    each_mode "$CHECKED_MODES" helgrind "$HELGRIND" -M helgrind
    unset USE_TRACKED_ALLOC VALGRIND_OPTS
    say "the helgrind runs (load $VALGRIND_LOAD%) took $(( $(now) - hstart ))s"
fi
say "tests took $(( $(now) - start ))s in all"
