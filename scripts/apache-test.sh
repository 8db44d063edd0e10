#!/usr/bin/env bash
# Load test of brenvix inside Apache with a threaded MPM. Starts the
# system's Apache binary with its own configuration in a temporary
# directory (mod_php of scripts/host.sh apache, brenvix built against it),
# serves the pages of tests/apache/pages, drives them with ab, and reports
# requests served, wrong answers, errors in Apache's log and the resident
# memory of each Apache process. Exits nonzero on any failure.
#
#   scripts/apache-test.sh
#
# Environment (defaults in brackets):
#   BRENVIX_APACHE_REQUESTS     requests of the load, all pages [20000]
#   BRENVIX_APACHE_CONCURRENCY  requests at once, all pages [64]
#   BRENVIX_APACHE_ROUNDS       the load is given in that many rounds [2]
#   BRENVIX_APACHE_MPM          worker or event [worker]
#   BRENVIX_APACHE_SERVERS      Apache processes [2]
#   BRENVIX_APACHE_THREADS      threads of each process [16]
#   BRENVIX_APACHE_TIMEOUT      seconds for the whole run [1800]
#   BRENVIX_APACHE_KEEP=1       keep the temporary directory
# The whole script is one block, read before it runs.
{
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case ${1:-} in
    -h|--help) sed -n '2,19s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    '') ;;
    *) die "no arguments expected (see --help)" ;;
esac

REQUESTS=${BRENVIX_APACHE_REQUESTS:-20000}
CONCURRENCY=${BRENVIX_APACHE_CONCURRENCY:-64}
ROUNDS=${BRENVIX_APACHE_ROUNDS:-2}
MPM=${BRENVIX_APACHE_MPM:-worker}
SERVERS=${BRENVIX_APACHE_SERVERS:-2}
THREADS=${BRENVIX_APACHE_THREADS:-16}
LIMIT=${BRENVIX_APACHE_TIMEOUT:-1800}
case $MPM in worker|event) ;; *) die "BRENVIX_APACHE_MPM must be worker or event" ;; esac

# The whole run is bounded: the script runs again under timeout, which
# ends it with TERM (Apache is then stopped by the trap below).
if [ -z "${BRENVIX_APACHE_BOUNDED:-}" ]; then
    export BRENVIX_APACHE_BOUNDED=1
    exec timeout -k 60 "$LIMIT" "$0" "$@"
fi

PAGES=(values bailout configured lifecycle)
APACHE=/usr/sbin/apache2
start=$(now)

# --- host, module, tools -------------------------------------------------------

PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" apache | tail -n1)
LIBPHP=$("$PHP_CONFIG" --prefix)/lib/libphp7.so
[ -f "$LIBPHP" ] || die "the apache host has no $LIBPHP"
SO=$("$BRENVIX_ROOT/scripts/build.sh" apache | tail -n1)
[ -f "$SO" ] || die "scripts/build.sh apache gave no module"
[ -x "$APACHE" ] && [ -x /usr/bin/apxs ] || apt_install apache2 apache2-dev
need_tools ab=apache2-utils curl=curl
MODULES=$(/usr/bin/apxs -q LIBEXECDIR)
[ -f "$MODULES/mod_mpm_$MPM.so" ] || die "no $MODULES/mod_mpm_$MPM.so"

per_page=$((REQUESTS / ROUNDS / ${#PAGES[@]}))
per_conc=$((CONCURRENCY / ${#PAGES[@]}))
[ "$per_page" -ge 1 ] && [ "$per_conc" -ge 1 ] ||
    die "need at least $((ROUNDS * ${#PAGES[@]})) requests and ${#PAGES[@]} at once"
[ "$per_page" -ge "$per_conc" ] || per_conc=$per_page

# --- Apache's life ---------------------------------------------------------------

ROOT=
PARENT=
CHILDREN=()
PIDS=()
STOP_FAILED=0

children_of() {
    grep -l "^PPid:[[:space:]]*$1\$" /proc/[0-9]*/status 2>/dev/null | cut -d/ -f3 | sort -n || true
}

# alive PID: that process runs and is one of this run's Apache (its
# command line names this run's configuration): a pid reused by another
# process is never signalled.
alive() {
    [ -n "$1" ] && [ -d "/proc/$1" ] || return 1
    grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null && return 1
    tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF "$ROOT/httpd.conf"
}

# Stops the Apache this script started: TERM to the pid of its pid file,
# then KILL to it, and to the processes it had, if they outlive it.
stop_apache() {
    local pid=$PARENT i
    [ -n "$pid" ] || return 0
    PARENT=
    if alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
    else
        say "Apache ($pid) was not running at the end"
        STOP_FAILED=1
    fi
    for i in $(seq 1 60); do
        alive "$pid" || break
        sleep 1
    done
    if alive "$pid"; then
        say "Apache ($pid) did not stop within 60s; killing it"
        kill -KILL "$pid" 2>/dev/null || true
        STOP_FAILED=1
    fi
    for i in $(seq 1 30); do
        local left=0 c
        for c in "${CHILDREN[@]}" "${PIDS[@]}"; do alive "$c" && left=1; done
        [ "$left" = 0 ] && return 0
        sleep 1
    done
    for c in "${CHILDREN[@]}" "${PIDS[@]}"; do
        if alive "$c"; then
            say "Apache child $c outlived its parent; killing it"
            kill -KILL "$c" 2>/dev/null || true
            STOP_FAILED=1
        fi
    done
}

cleanup() {
    local status=$?
    stop_apache
    if [ -z "$ROOT" ]; then
        :
    elif [ "${BRENVIX_APACHE_KEEP:-0}" = 1 ] || [ "$status" -ne 0 ]; then
        say "Apache's directory is kept: $ROOT"
    else
        rm -rf "$ROOT"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'say "stopped by a signal (time limit of ${LIMIT}s?)"; exit 124' TERM INT

# --- Apache's directory ----------------------------------------------------------

ROOT=$(mktemp -d /tmp/brenvix-apache.XXXXXX)
chmod 755 "$ROOT"
mkdir -p "$ROOT/run" "$ROOT/cores" "$ROOT/pages" "$ROOT/out"
chown www-data: "$ROOT/cores"
cp "$BRENVIX_ROOT"/tests/apache/pages/*.php "$ROOT/pages/"

port=
for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    if [ -z "$(ss -Htln "sport = :$p" 2>/dev/null)" ]; then
        port=$p
        break
    fi
done
[ -n "$port" ] || die "found no free loopback port"
BASE=http://127.0.0.1:$port

fill() {
    sed -e "s|@ROOT@|$ROOT|g" -e "s|@PORT@|$port|g" -e "s|@MPM@|$MPM|g" \
        -e "s|@MODULES@|$MODULES|g" -e "s|@LIBPHP@|$LIBPHP|g" -e "s|@EXTENSION@|$SO|g" \
        -e "s|@SERVERS@|$SERVERS|g" -e "s|@THREADS@|$THREADS|g" \
        -e "s|@WORKERS@|$((SERVERS * THREADS))|g" "$1"
}
fill "$BRENVIX_ROOT/tests/apache/httpd.conf.in" >"$ROOT/httpd.conf"
fill "$BRENVIX_ROOT/tests/apache/php.ini.in" >"$ROOT/php.ini"

"$APACHE" -f "$ROOT/httpd.conf" -t >"$ROOT/out/configtest.log" 2>&1 || {
    cat "$ROOT/out/configtest.log" >&2
    die "Apache rejects the configuration"
}
say "starting Apache ($MPM MPM, $SERVERS processes of $THREADS threads) on $BASE; directory $ROOT"
(ulimit -c unlimited; exec "$APACHE" -f "$ROOT/httpd.conf" -k start) </dev/null >"$ROOT/out/start.log" 2>&1 || {
    cat "$ROOT/out/start.log" "$ROOT/error.log" >&2 2>/dev/null || true
    die "Apache did not start"
}
for _ in $(seq 1 100); do
    [ -s "$ROOT/httpd.pid" ] && break
    sleep 0.1
done
[ -s "$ROOT/httpd.pid" ] || die "Apache wrote no pid file"
PARENT=$(cat "$ROOT/httpd.pid")
PARENT_SEEN=$PARENT
# Ready once every process runs and all of its threads are up.
ready=0
for _ in $(seq 1 300); do
    mapfile -t CHILDREN < <(children_of "$PARENT")
    if [ ${#CHILDREN[@]} -eq "$SERVERS" ] &&
        [ "$(curl -s -o /dev/null -w '%{http_code}' "$BASE/" || true)" != 000 ]; then
        ready=1
        for c in "${CHILDREN[@]}"; do
            t=$(awk '/^Threads:/ {print $2}' "/proc/$c/status" 2>/dev/null || echo 0)
            [ "${t:-0}" -gt "$THREADS" ] || ready=0
        done
        [ "$ready" = 1 ] && break
    fi
    sleep 0.1
done
[ "$ready" = 1 ] || { tail -n 20 "$ROOT/error.log" >&2; die "Apache's processes did not come up"; }

# status_of PID: its resident memory in kB and its threads.
status_of() {
    awk '/^VmRSS:/ {r = $2} /^Threads:/ {t = $2} END {printf "%s %s\n", r ? r : "-", t ? t : "-"}' \
        "/proc/$1/status" 2>/dev/null || echo "- -"
}
# Every Apache process seen, the parent first, and its figures at each
# snapshot.
declare -A RSS THR SEEN
snapshot() {
    local when=$1 p
    for p in "$PARENT" $(children_of "$PARENT"); do
        if [ -z "${SEEN[$p]:-}" ]; then
            SEEN[$p]=1
            PIDS+=("$p")
        fi
        read -r "RSS[$when,$p]" "THR[$when,$p]" < <(status_of "$p")
    done
}
snapshot start

# --- checks and load ---------------------------------------------------------------

FAILURES=()
fail() { FAILURES+=("$*"); say "FAIL: $*"; }
declare -A FATALS SERVED
for page in "${PAGES[@]}"; do SERVED[$page]=0; done

# check PAGE: one request, whose answer must be exactly OK.
check() {
    local page=$1 out=$ROOT/out/check-$1 code fatals
    code=$(curl -s -m 120 -D "$out.headers" -o "$out.body" -w '%{http_code}' "$BASE/$page.php" || echo 000)
    SERVED[$page]=$((SERVED[$page] + 1))
    fatals=$(tr -d '\r' <"$out.headers" | sed -n 's/^X-Brenvix-Fatals: //Ip')
    FATALS[$page]=${fatals:-0}
    if [ "$code" != 200 ] || [ "$(cat "$out.body")" != OK ]; then
        fail "$page.php answered $code:"$'\n'"$(head -c 4000 "$out.body")"
        return 1
    fi
}

checked=1
for page in "${PAGES[@]}"; do check "$page" || checked=0; done

AB_COMPLETE=0
AB_FAILED=0
AB_NON2XX=0
load_start=$(now)
if [ "$checked" = 1 ]; then
    for round in $(seq 1 "$ROUNDS"); do
        say "round $round of $ROUNDS: ${#PAGES[@]} pages x $per_page requests, $per_conc at once each"
        pids=()
        for page in "${PAGES[@]}"; do
            timeout -k 10 900 ab -r -s 120 -n "$per_page" -c "$per_conc" "$BASE/$page.php" \
                >"$ROOT/out/ab-$round-$page.txt" 2>&1 &
            pids+=($!)
        done
        for i in "${!PAGES[@]}"; do
            page=${PAGES[$i]}
            f=$ROOT/out/ab-$round-$page.txt
            wait "${pids[$i]}" || fail "ab on $page.php exited with $? (round $round): $(tail -n 3 "$f" | tr '\n' ' ')"
            complete=$(sed -n 's/^Complete requests:[[:space:]]*//p' "$f")
            failed=$(sed -n 's/^Failed requests:[[:space:]]*//p' "$f")
            non2xx=$(sed -n 's/^Non-2xx responses:[[:space:]]*//p' "$f")
            complete=${complete:-0} failed=${failed:-0} non2xx=${non2xx:-0}
            AB_COMPLETE=$((AB_COMPLETE + complete))
            AB_FAILED=$((AB_FAILED + failed))
            AB_NON2XX=$((AB_NON2XX + non2xx))
            SERVED[$page]=$((SERVED[$page] + complete))
            [ "$complete" = "$per_page" ] || fail "$page.php: $complete of $per_page requests completed (round $round)"
            if [ "$failed" != 0 ] || [ "$non2xx" != 0 ]; then
                fail "$page.php: $failed failed, $non2xx non-2xx (round $round): $(grep -A4 '^Failed requests' "$f" | tr -s ' \n' ' ')"
            fi
        done
        snapshot "round$round"
    done
    for page in "${PAGES[@]}"; do check "$page" || true; done
fi
load_time=$(( $(now) - load_start ))
snapshot end
mapfile -t END_CHILDREN < <(children_of "$PARENT")
stop_apache
[ "$STOP_FAILED" = 0 ] || fail "Apache did not stop on TERM"

# --- the error log -------------------------------------------------------------------

# Every line is one of: an expected fatal error (caused by a page on
# purpose; Apache writes a message on one line), Apache's own notices, or
# a problem.
LOG=$ROOT/error.log
touch "$LOG"
awk -v out="$ROOT/out" '
    function problem(kind) { print kind "\t" $0 > (out "/problems.txt"); problems[kind]++ }
    /exit signal|[Ss]egmentation fault|segfault|Aborted|[Aa]ssertion|core dumped|zend_mm_heap corrupted|double free|corrupted|free\(\)|malloc\(\)|still did not exit|AH00050/ {
        problem("crash"); next
    }
    /:  Freeing 0x|memory leaks detected|Last leak repeated/ { problem("leak"); next }
    /brenvix-apache WRONG/ { problem("wrong answer"); next }
    /PHP Fatal error: .*(brenvix-apache: expected|brenvix_apache_expected_|Allowed memory size of 33554432 bytes exhausted)/ {
        expected++; next
    }
    /PHP [A-Z][a-z]+( [a-z]+)?:/ { problem("php"); next }
    /\[[a-z_0-9]+:notice\]/ { next }
    /server reached MaxRequestWorkers setting/ { next }
    /^[[:space:]]*$/ { next }
    { problem("other") }
    END {
        printf "%d %d %d %d %d %d\n", expected, problems["crash"], problems["leak"], problems["php"], problems["wrong answer"], problems["other"]
    }
' "$LOG" >"$ROOT/out/log-counts.txt"
read -r LOG_EXPECTED LOG_CRASH LOG_LEAK LOG_PHP LOG_WRONG LOG_OTHER <"$ROOT/out/log-counts.txt"
if [ -s "$ROOT/out/problems.txt" ]; then
    say "problems in Apache's error log (first 40):"
    head -n 40 "$ROOT/out/problems.txt" | cut -c1-600 >&2
fi
[ "$LOG_CRASH" = 0 ] || fail "$LOG_CRASH crash lines in the error log"
[ "$LOG_LEAK" = 0 ] || fail "$LOG_LEAK leak reports in the error log"
[ "$LOG_PHP" = 0 ] || fail "$LOG_PHP unexpected PHP messages in the error log"
[ "$LOG_WRONG" = 0 ] || fail "$LOG_WRONG wrong answers written to the error log"
[ "$LOG_OTHER" = 0 ] || fail "$LOG_OTHER other lines in the error log"

EXPECTED_FATALS=0
for page in "${PAGES[@]}"; do
    EXPECTED_FATALS=$((EXPECTED_FATALS + SERVED[$page] * ${FATALS[$page]:-0}))
done
[ "$LOG_EXPECTED" = "$EXPECTED_FATALS" ] ||
    fail "$LOG_EXPECTED expected fatal errors logged, not $EXPECTED_FATALS"

shopt -s nullglob
cores=("$ROOT"/cores/core*)
shopt -u nullglob
if [ ${#cores[@]} -gt 0 ]; then
    fail "core files: ${cores[*]}"
    if command -v gdb >/dev/null 2>&1; then
        for core in "${cores[@]}"; do
            timeout 300 gdb -q -batch -ex 'info threads' -ex bt "$APACHE" "$core" >"$core.bt.txt" 2>&1 || true
            say "backtrace of the signalled thread in $core (all: $core.bt.txt):"
            grep -E '^#[0-9]+ ' "$core.bt.txt" | head -n 30 | cut -c1-300 >&2
        done
    fi
fi

# The same processes served the whole run: none crashed and was replaced.
[ "${CHILDREN[*]}" = "${END_CHILDREN[*]}" ] ||
    fail "Apache's processes changed during the run: ${CHILDREN[*]} at the start, ${END_CHILDREN[*]} at the end"

# The access log, on its own: every page request was answered 200.
ACCESS_TOTAL=$(grep -c '\.php$' "$ROOT/access.log" || true)
ACCESS_BAD=$(awk '$4 ~ /\.php$/ && $1 != 200' "$ROOT/access.log" | wc -l)
SERVED_TOTAL=0
for page in "${PAGES[@]}"; do SERVED_TOTAL=$((SERVED_TOTAL + SERVED[$page])); done
[ "$ACCESS_TOTAL" = "$SERVED_TOTAL" ] || fail "the access log has $ACCESS_TOTAL page requests, not $SERVED_TOTAL"
[ "$ACCESS_BAD" = 0 ] || fail "the access log has $ACCESS_BAD page requests not answered 200"

# --- report ----------------------------------------------------------------------------

WRONG=$((AB_FAILED + AB_NON2XX + LOG_WRONG))
{
    echo "brenvix under Apache $("$APACHE" -v | sed -n 's/^Server version: //p') ($MPM MPM, $SERVERS x $THREADS threads), PHP $("$PHP_CONFIG" --version) ZTS debug"
    printf 'requests: %s (load %s, %s at once, in %s rounds; checks %s); in the access log %s, not 200 %s\n' \
        "$SERVED_TOTAL" "$AB_COMPLETE" "$CONCURRENCY" "$ROUNDS" "$((SERVED_TOTAL - AB_COMPLETE))" "$ACCESS_TOTAL" "$ACCESS_BAD"
    for page in "${PAGES[@]}"; do
        printf '  %-15s %6s requests, %s expected fatal errors each\n' "$page.php" "${SERVED[$page]}" "${FATALS[$page]:-?}"
    done
    printf 'wrong answers: %s (ab failed %s, non-2xx %s, logged by pages %s)\n' "$WRONG" "$AB_FAILED" "$AB_NON2XX" "$LOG_WRONG"
    printf 'error log: %s expected fatal errors (of %s), crashes %s, leaks %s, other PHP messages %s, other lines %s, core files %s\n' \
        "$LOG_EXPECTED" "$EXPECTED_FATALS" "$LOG_CRASH" "$LOG_LEAK" "$LOG_PHP" "$LOG_OTHER" "${#cores[@]}"
    whens=(start)
    for round in $(seq 1 "$ROUNDS"); do whens+=("round$round"); done
    whens+=(end)
    printf 'memory (VmRSS kB / threads):\n  %-8s %-7s' process pid
    for w in "${whens[@]}"; do printf ' %16s' "$w"; done
    echo
    for p in "${PIDS[@]}"; do
        role=child
        [ "$p" = "$PARENT_SEEN" ] && role=parent
        printf '  %-8s %-7s' "$role" "$p"
        for w in "${whens[@]}"; do printf ' %16s' "${RSS[$w,$p]:--} / ${THR[$w,$p]:--}"; done
        echo
    done
    printf 'time: load %ss, whole run %ss\n' "$load_time" "$(( $(now) - start ))"
} >"$ROOT/out/report.txt"
cat "$ROOT/out/report.txt"

if [ ${#FAILURES[@]} -gt 0 ]; then
    printf 'FAILED: %s problem(s)\n' "${#FAILURES[@]}"
    exit 1
fi
echo "PASSED"
exit 0
}
