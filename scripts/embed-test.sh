#!/usr/bin/env bash
# Load test of brenvix inside a threaded embedding host, run as FrankenPHP's
# worker mode runs PHP: tests/embed/host.c, built against the host's
# libphp.so (the embed SAPI of a release host of PHP 8), starts the engine
# once and runs, in two rounds of fresh threads, worker threads that each
# handle many requests in one long request (their runtimes kept open
# across them) beside threads that run one short request per script run
# (runtimes opened and closed inside). Reports per opcache mode the
# requests, wrong results, expected failures, crashes, and the host's
# VmRSS at start and end; exits nonzero on any failure.
#
#   scripts/embed-test.sh [--php 8.4|8.2] [--opcache=off|on|both]
#                         [--valgrind] [--helgrind] [REQUESTS]
#
# REQUESTS: requests of one mode, all threads and both rounds [2000 x N,
# at least 8000, at most 40000; N is the number of cores]. The host is
# the release flavour of that engine (8.4 by default); --php-config PATH
# names another thread-safe PHP 8 with lib/libphp.so. With a small load,
# a few seconds each: --valgrind adds a pass of each opcache mode under
# memcheck (tracked allocation in place of the engine's allocator),
# --helgrind one with opcache off under helgrind (opcache's own unlocked
# reads of its shared memory are not this test's).
#
# Environment:
#   BRENVIX_EMBED_THREADS   threads, half workers and half short requests
#                           [N, at least 4, at most 16]
#   BRENVIX_EMBED_PATTERNS  the job patterns, comma-separated [all but
#                           those of a known gap of the engine]: values,
#                           calls, disabled (jobs of every request), exit,
#                           exception, memory, future (failures on
#                           purpose, one per request in turn)
#   BRENVIX_EMBED_SAPI      the SAPI's name [frankenphp: opcache runs
#                           only under the names of its list]
#   BRENVIX_EMBED_TIMEOUT   seconds for one run of the host [600]
#   BRENVIX_EMBED_KEEP=1    keep the run's directory
{
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,36s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

OPCACHE=both
VALGRIND=0
HELGRIND=0
REQUESTS=
HOST_ARGS=()
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --opcache=*) OPCACHE=${1#--opcache=} ;;
        --valgrind) VALGRIND=1 ;;
        --helgrind) HELGRIND=1 ;;
        [0-9]*)
            [[ $1 =~ ^[0-9]+$ ]] || die "REQUESTS must be a number, not '$1'"
            REQUESTS=$1
            ;;
        *)
            host_arg "$@" || die "unexpected argument '$1' (see --help)"
            shift $((HOST_WORDS - 1))
            ;;
    esac
    shift
done
MODES=$(opcache_modes "$OPCACHE")
default_flavour release

REQUESTS=${REQUESTS:-$(by_cores 2000 8000 40000)}
THREADS=${BRENVIX_EMBED_THREADS:-$(by_cores 1 4 16)}
SAPI=${BRENVIX_EMBED_SAPI:-frankenphp}
LIMIT=${BRENVIX_EMBED_TIMEOUT:-600}
ROUNDS=2
start=$(now)

# --- host, module, program ---------------------------------------------------

need_tools gcc=gcc
use_host
VERSION=$("$PHP_CONFIG" --vernum)
[ "$VERSION" -ge 80000 ] || die "the embedding host is built for PHP 8 (this host is $("$PHP_CONFIG" --version))"
LIBDIR=$PREFIX/lib
[ -f "$LIBDIR/libphp.so" ] && [ -f "$PREFIX/include/php/sapi/embed/php_embed.h" ] ||
    die "the host in $PREFIX has no embed SAPI (lib/libphp.so, include/php/sapi/embed/php_embed.h): release hosts of PHP 8 are configured with --enable-embed"

PATTERNS=${BRENVIX_EMBED_PATTERNS:-values,calls,disabled,exit,exception,memory,future}

build_module
RUN=$(mktemp -d /tmp/brenvix-embed.XXXXXX)
cleanup() {
    local status=$?
    if [ "${BRENVIX_EMBED_KEEP:-0}" = 1 ] || [ "$status" -ne 0 ]; then
        say "the run's directory is kept: $RUN"
    else
        rm -rf "$RUN"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'say "stopped by a signal"; exit 124' TERM INT
# A copy of its own: another script may rebuild the module meanwhile.
SO=$(own_copy "$BUILT" "$RUN")
HOST_BIN=$RUN/host
# shellcheck disable=SC2046
gcc -std=gnu11 -O1 -g -Wall -Wextra -Werror -Wno-unused-parameter $("$PHP_CONFIG" --includes) \
    "$BRENVIX_ROOT/tests/embed/host.c" -o "$HOST_BIN" \
    -L"$LIBDIR" -lphp -Wl,-rpath,"$LIBDIR" $("$PHP_CONFIG" --ldflags) $("$PHP_CONFIG" --libs) \
    >"$RUN/gcc.log" 2>&1 || { cat "$RUN/gcc.log" >&2; die "the embedding host does not build"; }

# ini MODE: the host's php.ini for opcache MODE.
ini() {
    local file=$RUN/php-$1.ini
    {
        echo "extension=$SO"
        echo "memory_limit=128M"
        echo "display_errors=0"
        echo "log_errors=1"
        echo "error_reporting=E_ALL"
        echo "report_memleaks=1"
        if [ "$1" = on ]; then
            echo "zend_extension=$(opcache_so "$PHP_CONFIG")"
            echo "opcache.enable=1"
            echo "opcache.enable_cli=1"
            # the scripts may be newer than the 2 s opcache waits for
            echo "opcache.file_update_protection=0"
        fi
    } >"$file"
    printf '%s\n' "$file"
}

# --- one run -------------------------------------------------------------------

FAILURES=()
SUMMARY=()
TOTAL_REQUESTS=0 TOTAL_WRONG=0 TOTAL_EXPECTED=0 TOTAL_CRASHES=0

# run NAME MODE PATTERNS WORKERS PER-WORKER SHORTS PER-SHORT ROUNDS [TOOL...]:
# the host once, its output and log checked; what went wrong is added to
# FAILURES.
run() {
    local name=$1 mode=$2 patterns=$3 w=$4 m=$5 k=$6 r=$7 rounds=$8 status=0
    shift 8
    local out=$RUN/$name.out log=$RUN/$name.log failures_before=${#FAILURES[@]}
    say "$name: $rounds rounds of $w workers x $m requests and $k threads x $r short requests, opcache $mode, patterns $patterns"
    (
        ulimit -c 0
        BRENVIX_EMBED_OPCACHE=$mode BRENVIX_EMBED_PATTERNS=$patterns \
            exec timeout -k 10 "$LIMIT" "$@" "$HOST_BIN" -c "$(ini "$mode")" -n "$SAPI" \
            -w "$w" -m "$m" -k "$k" -r "$r" -R "$rounds" \
            "$BRENVIX_ROOT/tests/embed/worker.php" "$BRENVIX_ROOT/tests/embed/request.php"
    ) </dev/null >"$out" 2>"$log" || status=$?

    # The last line: embed: requests=N wrong=N expected=N logged=N lost=N rss_start=KB rss_end=KB
    local requests=0 wrong=0 expected=0 logged=0 lost=0 rss_start=- rss_end=- key value
    local final
    final=$(grep '^embed: requests=' "$out" | tail -n1 || true)
    for pair in ${final#embed: }; do
        key=${pair%%=*} value=${pair#*=}
        case $key in
            requests|wrong|expected|logged|lost|rss_start|rss_end) printf -v "$key" '%s' "$value" ;;
        esac
    done
    local printed other_out
    printed=$(grep -c '^WRONG ' "$out" || true)
    other_out=$(grep -cv '^embed: \|^WRONG ' "$out" || true)

    # Every line of the log is one of: an expected fatal error (a job's
    # failure on purpose) with the lines of its trace, a tool's report, or
    # a problem.
    awk -v out="$RUN/$name" '
        function problem(kind) { print kind "\t" $0 > (out ".problems"); problems[kind]++; trace = 0 }
        /[Ss]egmentation fault|Aborted|[Aa]ssertion|core dumped|zend_mm_heap corrupted|double free|corrupted|free\(\)|malloc\(\)/ {
            problem("crash"); next
        }
        /^==[0-9]+==/ { if ($0 !~ /^==[0-9]+== *$/) problem("valgrind"); next }
        /:  Freeing 0x|memory leaks detected|Last leak repeated/ { problem("leak"); next }
        /^PHP Fatal error:  (Uncaught [A-Za-z]+Exception: brenvix-embed: expected|Allowed memory size of 16777216 bytes exhausted)/ {
            expected++; trace = /Uncaught/; next
        }
        trace && (/^Stack trace:$/ || /^#[0-9]+ / || /^  thrown in /) { next }
        /^embed host: / { problem("host"); next }
        /^PHP / { problem("php"); next }
        { problem("other") }
        END {
            printf "%d %d %d %d %d %d %d\n", expected, problems["crash"], problems["leak"], problems["php"],
                problems["host"], problems["valgrind"], problems["other"]
        }
    ' "$log" >"$RUN/$name.counts"
    local log_expected log_crash log_leak log_php log_host log_valgrind log_other
    read -r log_expected log_crash log_leak log_php log_host log_valgrind log_other <"$RUN/$name.counts"
    if [ -s "$RUN/$name.problems" ]; then
        say "$name: problems in the log (first 30; all in $log):"
        # of a tool's reports, their first lines
        grep -v '^valgrind' "$RUN/$name.problems" | head -n 30 | cut -c1-400 >&2 || true
        grep -E -A3 '^valgrind.*(Possible data race|[Ll]ock order|Invalid|definitely lost|uninitialised|Mismatched)' \
            "$RUN/$name.problems" | head -n 30 | cut -c1-400 >&2 || true
    fi
    if [ "$printed" -gt 0 ]; then
        say "$name: wrong results (first 10):"
        grep '^WRONG ' "$out" | head -n 10 | cut -c1-600 >&2
    fi

    local crashes=$log_crash
    case $status in
        0) ;;
        1) [ "$wrong" != 0 ] || [ "$lost" != 0 ] || fail "the host exited with 1: $(tail -n 3 "$log" | tr '\n' ' ')" ;;
        99) [ "$log_valgrind" -gt 0 ] || fail "${1:-the host} exited with 99" ;;
        124|137) fail "the host ran past ${LIMIT}s" ;;
        *)
            crashes=$((crashes + 1))
            fail "the host ended with status $status$([ "$status" -gt 128 ] && echo " (signal $((status - 128)))")"
            ;;
    esac
    [ -n "$final" ] || fail "the host printed no figures"
    local want=$((rounds * (w * m + k * r)))
    [ "$requests" = "$want" ] || fail "$requests requests reported, not $want"
    [ "$wrong" = 0 ] || fail "$wrong wrong results"
    [ "$printed" = "$wrong" ] || fail "$printed WRONG lines printed for $wrong wrong results"
    [ "$lost" = 0 ] || fail "$lost requests lost (their script died)"
    [ "$other_out" = 0 ] || fail "$other_out other lines in the output"
    case ",$patterns," in
        *,exit,*|*,exception,*|*,memory,*|*,future,*)
            [ "$expected" = "$requests" ] || fail "$expected expected failures for $requests requests"
            ;;
    esac
    [ "$log_expected" = "$logged" ] || fail "$log_expected expected fatal errors logged, not $logged"
    [ "$log_crash" = 0 ] || fail "$log_crash crash lines in the log"
    [ "$log_leak" = 0 ] || fail "$log_leak leak reports in the log"
    [ "$log_php" = 0 ] || fail "$log_php unexpected PHP messages in the log"
    [ "$log_host" = 0 ] || fail "$log_host complaints of the host in the log"
    [ "$log_valgrind" = 0 ] || fail "$log_valgrind lines of ${1:-valgrind} reports in the log"
    [ "$log_other" = 0 ] || fail "$log_other other lines in the log"

    TOTAL_REQUESTS=$((TOTAL_REQUESTS + requests))
    TOTAL_WRONG=$((TOTAL_WRONG + wrong + lost))
    TOTAL_EXPECTED=$((TOTAL_EXPECTED + expected))
    TOTAL_CRASHES=$((TOTAL_CRASHES + crashes))
    SUMMARY+=("$name $rss_start->$rss_end")
    local verdict=passed
    [ ${#FAILURES[@]} -eq "$failures_before" ] || verdict=FAILED
    grep '^embed: ' "$out" | sed 's/^/  /'
    printf '%s (%s): requests %s, wrong %s, lost %s, expected failures %s (logged %s of %s), crashes %s, VmRSS kB %s -> %s\n' \
        "$verdict" "$name" "$requests" "$wrong" "$lost" "$expected" "$log_expected" "$logged" "$crashes" "$rss_start" "$rss_end"
}

fail() { FAILURES+=("$RUN_NAME: $*"); say "FAIL ($RUN_NAME): $*"; }

# --- the runs ------------------------------------------------------------------

WORKERS=$((THREADS / 2))
[ "$WORKERS" -ge 1 ] || WORKERS=1
SHORTS=$((THREADS - WORKERS))
[ "$SHORTS" -ge 1 ] || SHORTS=1
half=$((REQUESTS / ROUNDS / 2))
PER_WORKER=$(( (half + WORKERS - 1) / WORKERS ))
PER_SHORT=$(( (half + SHORTS - 1) / SHORTS ))
HOST_NAME="PHP $("$PHP_CONFIG" --version) ZTS ($(basename "$PREFIX")), SAPI \"$SAPI\""
echo "== brenvix in a threaded embedding host: $HOST_NAME, $THREADS threads, patterns $PATTERNS"

for mode in $MODES; do
    RUN_NAME=opcache-$mode
    run "$RUN_NAME" "$mode" "$PATTERNS" "$WORKERS" "$PER_WORKER" "$SHORTS" "$PER_SHORT" "$ROUNDS"
done
# Under valgrind a small load, with every pattern: tracked allocation
# keeps memory_limit.
if [ "$VALGRIND" = 1 ]; then
    need_tools valgrind=valgrind
    for mode in $MODES; do
        RUN_NAME=memcheck-$mode
        # Tracked allocation frees a request's blocks at its end, as the
        # engine's allocator does: what is left to report is every memory
        # error and every lost persistent block.
        USE_TRACKED_ALLOC=1 ZEND_DONT_UNLOAD_MODULES=1 \
            run "$RUN_NAME" "$mode" "$PATTERNS" 2 4 2 3 1 \
            valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
            --errors-for-leak-kinds=definite --num-callers=40 \
            --suppressions="$BRENVIX_ROOT/tests/valgrind.supp" \
            --suppressions="$BRENVIX_ROOT/tests/embed/valgrind.supp"
    done
fi
if [ "$HELGRIND" = 1 ]; then
    need_tools valgrind=valgrind
    RUN_NAME=helgrind-off
    USE_TRACKED_ALLOC=1 ZEND_DONT_UNLOAD_MODULES=1 \
        run "$RUN_NAME" off "$PATTERNS" 2 4 2 3 1 \
        valgrind --tool=helgrind -q --error-exitcode=99 --num-callers=40 \
        --suppressions="$BRENVIX_ROOT/tests/helgrind.supp"
fi

summary=$(printf 'requests %s, wrong %s, expected failures %s, crashes %s; VmRSS kB %s' \
    "$TOTAL_REQUESTS" "$TOTAL_WRONG" "$TOTAL_EXPECTED" "$TOTAL_CRASHES" "$(IFS=,; echo "${SUMMARY[*]}" | sed 's/,/, /g')")
echo "time: $(( $(now) - start ))s"
if [ ${#FAILURES[@]} -gt 0 ]; then
    echo "embed-test FAILED ($(basename "$PREFIX"), ${#FAILURES[@]} problem(s)): $summary"
    exit 1
fi
echo "embed-test PASSED ($(basename "$PREFIX")): $summary"
exit 0
}
