#!/usr/bin/env bash
# Load test of brenvix inside Apache with a threaded MPM. Starts the
# system's Apache binary with its own configuration in a temporary
# directory (mod_php of the host, brenvix built against it), serves the
# pages of tests/apache/pages, drives them with ab, and reports per opcache
# mode the requests served, wrong answers, errors in Apache's log and the
# resident memory of each Apache process. Exits nonzero on any failure.
#
#   scripts/apache-test.sh [--opcache=off|on|both] [HOST]
#
# HOST: full (the default: a debug thread-safe PHP with the Apache module
# lib/libphp*.so; PHP 8.2), optionally with --php 7.4 (PHP 7.4 instead) or
# --tarball PATH (a PHP source tarball to build it from), or --php-config PATH (an existing thread-safe PHP with its
# Apache module in <prefix>/lib). --opcache: Apache runs without opcache,
# with it loaded and enabled (opcache.enable=1), or once each (the default).
#
# Environment (defaults in brackets; N is the number of cores, nproc):
#   BRENVIX_APACHE_REQUESTS     requests of the load of one mode, all pages
#                               [1000 x N, at least 4000, at most 40000:
#                               about 30 s a mode on 2 cores, 35 s on 15]
#   BRENVIX_APACHE_CONCURRENCY  requests at once, all pages [64]
#   BRENVIX_APACHE_ROUNDS       the load is given in that many rounds [2]
#   BRENVIX_APACHE_MPM          worker or event [worker]
#   BRENVIX_APACHE_SERVERS      Apache processes [2]
#   BRENVIX_APACHE_THREADS      threads of each process [16]
#   BRENVIX_APACHE_TIMEOUT      seconds for the whole run [2400]
#   BRENVIX_APACHE_KEEP=1       keep the temporary directories
# The whole script is one block, read before it runs.
{
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,29s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

OPCACHE=both
HOST_ARGS=()
ARGS=("$@")
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --opcache=*) OPCACHE=${1#--opcache=} ;;
        *)
            host_arg "$@" || die "unexpected argument '$1' (see --help)"
            shift $((HOST_WORDS - 1))
            ;;
    esac
    shift
done
MODES=$(opcache_modes "$OPCACHE")
default_flavour full

REQUESTS=${BRENVIX_APACHE_REQUESTS:-$(by_cores 1000 4000 40000)}
CONCURRENCY=${BRENVIX_APACHE_CONCURRENCY:-64}
ROUNDS=${BRENVIX_APACHE_ROUNDS:-2}
MPM=${BRENVIX_APACHE_MPM:-worker}
SERVERS=${BRENVIX_APACHE_SERVERS:-2}
THREADS=${BRENVIX_APACHE_THREADS:-16}
LIMIT=${BRENVIX_APACHE_TIMEOUT:-2400}
case $MPM in worker|event) ;; *) die "BRENVIX_APACHE_MPM must be worker or event" ;; esac

# The whole run is bounded: the script runs again under timeout, which
# ends it with TERM (Apache is then stopped by the trap below).
if [ -z "${BRENVIX_APACHE_BOUNDED:-}" ]; then
    export BRENVIX_APACHE_BOUNDED=1
    exec timeout -k 60 "$LIMIT" "$0" ${ARGS[@]+"${ARGS[@]}"}
fi

PAGES=(values bailout configured lifecycle output process parallel)
APACHE=/usr/sbin/apache2
start=$(now)

# --- host, module, tools -------------------------------------------------------

[ -x "$APACHE" ] && [ -x /usr/bin/apxs ] || apt_install apache2 apache2-dev
need_tools ab=apache2-utils curl=curl ss=iproute2
use_host
shopt -s nullglob
libs=("$PREFIX"/lib/libphp*.so)
shopt -u nullglob
[ ${#libs[@]} -eq 1 ] || die "the host in $PREFIX has no Apache module lib/libphp*.so (the full flavour builds one)"
LIBPHP=${libs[0]}
# libphp7.so holds php7_module, libphp.so (PHP 8) php_module
PHP_MODULE=$(basename "$LIBPHP" .so)
PHP_MODULE=${PHP_MODULE#lib}_module
build_module
MODULES=$(/usr/bin/apxs -q LIBEXECDIR)
[ -f "$MODULES/mod_mpm_$MPM.so" ] || die "no $MODULES/mod_mpm_$MPM.so"
HOST_NAME="PHP $("$PHP_CONFIG" --version) ZTS $("$PHP" -n -r 'echo PHP_DEBUG ? "debug" : "release";' 2>/dev/null || echo '?') ($(basename "$PREFIX"))"

per_page=$((REQUESTS / ROUNDS / ${#PAGES[@]}))
per_conc=$((CONCURRENCY / ${#PAGES[@]}))
[ "$per_page" -ge 1 ] && [ "$per_conc" -ge 1 ] ||
    die "need at least $((ROUNDS * ${#PAGES[@]})) requests and ${#PAGES[@]} at once"
[ "$per_page" -ge "$per_conc" ] || per_conc=$per_page

# --- Apache's life ---------------------------------------------------------------

ROOT=
ROOTS=()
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
    local pid=$PARENT i c left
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
        left=0
        for c in ${CHILDREN[@]+"${CHILDREN[@]}"} ${PIDS[@]+"${PIDS[@]}"}; do alive "$c" && left=1; done
        [ "$left" = 0 ] && return 0
        sleep 1
    done
    for c in ${CHILDREN[@]+"${CHILDREN[@]}"} ${PIDS[@]+"${PIDS[@]}"}; do
        if alive "$c"; then
            say "Apache child $c outlived its parent; killing it"
            kill -KILL "$c" 2>/dev/null || true
            STOP_FAILED=1
        fi
    done
}

# Directories of modes that failed are kept, and the one a stop cut short
# (ROOT while a mode runs).
KEEP_ROOTS=()
cleanup() {
    local status=$? dir keep
    stop_apache
    for dir in ${ROOTS[@]+"${ROOTS[@]}"}; do
        keep=${BRENVIX_APACHE_KEEP:-0}
        [ "$status" -eq 0 ] || [ "$dir" != "$ROOT" ] || keep=1
        case " ${KEEP_ROOTS[*]-} " in *" $dir "*) keep=1 ;; esac
        if [ "$keep" = 1 ]; then
            say "Apache's directory is kept: $dir"
        else
            rm -rf "$dir"
        fi
    done
    exit "$status"
}
trap cleanup EXIT
trap 'say "stopped by a signal (time limit of ${LIMIT}s?)"; exit 124' TERM INT

# status_of PID: its resident memory in kB and its threads.
status_of() {
    awk '/^VmRSS:/ {r = $2} /^Threads:/ {t = $2} END {printf "%s %s\n", r ? r : "-", t ? t : "-"}' \
        "/proc/$1/status" 2>/dev/null || echo "- -"
}
# Every Apache process seen, the parent first, and its figures at each
# snapshot.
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

FAILURES=()
fail() { FAILURES+=("$*"); say "FAIL ($MODE): $*"; }

# check PAGE: one request, whose answer must be exactly OK.
check() {
    local page=$1 out=$ROOT/out/check-$1 code fatals
    code=$(curl -s -m 120 -D "$out.headers" -o "$out.body" -w '%{http_code}' "$BASE/$page.php" || echo 000)
    SERVED[$page]=$((SERVED[$page] + 1))
    fatals=$(tr -d '\r' <"$out.headers" 2>/dev/null | sed -n 's/^X-Brenvix-Fatals: //Ip')
    FATALS[$page]=${fatals:-0}
    if [ "$code" != 200 ] || [ "$(cat "$out.body" 2>/dev/null)" != OK ]; then
        fail "$page.php answered $code:"$'\n'"$(head -c 4000 "$out.body" 2>/dev/null)"
        return 1
    fi
}

# apache_run MODE: one Apache with opcache MODE, its load and its report;
# what went wrong is added to FAILURES.
apache_run() {
    MODE=$1
    local failures_before=${#FAILURES[@]} p port round page i f c w t cores_found core role
    local complete failed non2xx checked ready load_start load_time mode_start
    mode_start=$(now)
    CHILDREN=()
    PIDS=()
    STOP_FAILED=0
    unset RSS THR SEEN FATALS SERVED
    declare -gA RSS THR SEEN FATALS SERVED
    for page in "${PAGES[@]}"; do SERVED[$page]=0; done

    # --- Apache's directory ------------------------------------------------------
    ROOT=$(mktemp -d /tmp/brenvix-apache.XXXXXX)
    ROOTS+=("$ROOT")
    chmod 755 "$ROOT"
    mkdir -p "$ROOT/run" "$ROOT/cores" "$ROOT/pages" "$ROOT/out"
    chown www-data: "$ROOT/cores"
    cp "$BRENVIX_ROOT"/tests/apache/pages/*.php "$ROOT/pages/"
    # A copy of its own: another script may rebuild the module meanwhile.
    own_copy "$BUILT" "$ROOT" >/dev/null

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

    local opcache=() opcache_ini=
    mapfile -t opcache < <(opcache_args "$PHP_CONFIG" "$MODE")
    for ((i = 1; i < ${#opcache[@]}; i += 2)); do opcache_ini+="${opcache[$i]}"$'\n'; done
    printf '%s' "$opcache_ini" >"$ROOT/opcache.ini"
    fill() {
        sed -e "s|@ROOT@|$ROOT|g" -e "s|@PORT@|$port|g" -e "s|@MPM@|$MPM|g" \
            -e "s|@MODULES@|$MODULES|g" -e "s|@LIBPHP@|$LIBPHP|g" -e "s|@PHP_MODULE@|$PHP_MODULE|g" \
            -e "s|@EXTENSION@|$ROOT/brenvix.so|g" \
            -e "s|@SERVERS@|$SERVERS|g" -e "s|@THREADS@|$THREADS|g" \
            -e "s|@WORKERS@|$((SERVERS * THREADS))|g" \
            -e "/@OPCACHE@/{r $ROOT/opcache.ini" -e 'd}' "$1"
    }
    fill "$BRENVIX_ROOT/tests/apache/httpd.conf.in" >"$ROOT/httpd.conf"
    fill "$BRENVIX_ROOT/tests/apache/php.ini.in" >"$ROOT/php.ini"

    "$APACHE" -f "$ROOT/httpd.conf" -t >"$ROOT/out/configtest.log" 2>&1 || {
        cat "$ROOT/out/configtest.log" >&2
        die "Apache rejects the configuration"
    }
    say "opcache $MODE: starting Apache ($MPM MPM, $SERVERS processes of $THREADS threads) on $BASE; directory $ROOT"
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
    local parent_seen=$PARENT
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
    snapshot start

    # --- checks and load -----------------------------------------------------------
    checked=1
    for page in "${PAGES[@]}"; do check "$page" || checked=0; done

    local ab_complete=0 ab_failed=0 ab_non2xx=0 pids=()
    load_start=$(now)
    if [ "$checked" = 1 ]; then
        for round in $(seq 1 "$ROUNDS"); do
            say "opcache $MODE, round $round of $ROUNDS: ${#PAGES[@]} pages x $per_page requests, $per_conc at once each"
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
                ab_complete=$((ab_complete + complete))
                ab_failed=$((ab_failed + failed))
                ab_non2xx=$((ab_non2xx + non2xx))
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
    local end_children=()
    mapfile -t end_children < <(children_of "$PARENT")
    stop_apache
    [ "$STOP_FAILED" = 0 ] || fail "Apache did not stop on TERM"

    # --- the error log ---------------------------------------------------------------
    # Every line is one of: an expected fatal error (caused by a page on
    # purpose; Apache writes a message on one line), Apache's own notices, or
    # a problem.
    local log=$ROOT/error.log
    touch "$log"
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
    ' "$log" >"$ROOT/out/log-counts.txt"
    local log_expected log_crash log_leak log_php log_wrong log_other expected_fatals=0
    read -r log_expected log_crash log_leak log_php log_wrong log_other <"$ROOT/out/log-counts.txt"
    if [ -s "$ROOT/out/problems.txt" ]; then
        say "problems in Apache's error log (first 40):"
        head -n 40 "$ROOT/out/problems.txt" | cut -c1-600 >&2
    fi
    [ "$log_crash" = 0 ] || fail "$log_crash crash lines in the error log"
    [ "$log_leak" = 0 ] || fail "$log_leak leak reports in the error log"
    [ "$log_php" = 0 ] || fail "$log_php unexpected PHP messages in the error log"
    [ "$log_wrong" = 0 ] || fail "$log_wrong wrong answers written to the error log"
    [ "$log_other" = 0 ] || fail "$log_other other lines in the error log"

    for page in "${PAGES[@]}"; do
        expected_fatals=$((expected_fatals + SERVED[$page] * ${FATALS[$page]:-0}))
    done
    [ "$log_expected" = "$expected_fatals" ] ||
        fail "$log_expected expected fatal errors logged, not $expected_fatals"

    local cores_list=()
    shopt -s nullglob
    cores_list=("$ROOT"/cores/core*)
    shopt -u nullglob
    if [ ${#cores_list[@]} -gt 0 ]; then
        fail "core files: ${cores_list[*]}"
        if command -v gdb >/dev/null 2>&1; then
            for core in "${cores_list[@]}"; do
                timeout 300 gdb -q -batch -ex 'info threads' -ex bt "$APACHE" "$core" >"$core.bt.txt" 2>&1 || true
                say "backtrace of the signalled thread in $core (all: $core.bt.txt):"
                grep -E '^#[0-9]+ ' "$core.bt.txt" | head -n 30 | cut -c1-300 >&2
            done
        fi
    fi

    # The same processes served the whole run: none crashed and was replaced.
    [ "${CHILDREN[*]}" = "${end_children[*]-}" ] ||
        fail "Apache's processes changed during the run: ${CHILDREN[*]} at the start, ${end_children[*]-} at the end"

    # The access log, on its own: every page request was answered 200.
    local access_total access_bad served_total=0
    access_total=$(grep -c '\.php$' "$ROOT/access.log" 2>/dev/null || true)
    access_bad=$(awk '$4 ~ /\.php$/ && $1 != 200' "$ROOT/access.log" 2>/dev/null | wc -l)
    for page in "${PAGES[@]}"; do served_total=$((served_total + SERVED[$page])); done
    [ "${access_total:-0}" = "$served_total" ] || fail "the access log has ${access_total:-0} page requests, not $served_total"
    [ "$access_bad" = 0 ] || fail "the access log has $access_bad page requests not answered 200"

    # --- report ------------------------------------------------------------------------
    local wrong=$((ab_failed + ab_non2xx + log_wrong)) whens=(start)
    {
        echo "== opcache $MODE: brenvix under Apache $("$APACHE" -v | sed -n 's/^Server version: //p') ($MPM MPM, $SERVERS x $THREADS threads), $HOST_NAME"
        printf 'requests: %s (load %s, %s at once, in %s rounds; checks %s); in the access log %s, not 200 %s\n' \
            "$served_total" "$ab_complete" "$CONCURRENCY" "$ROUNDS" "$((served_total - ab_complete))" "${access_total:-0}" "$access_bad"
        for page in "${PAGES[@]}"; do
            printf '  %-15s %6s requests, %s expected fatal errors each\n' "$page.php" "${SERVED[$page]}" "${FATALS[$page]:-?}"
        done
        printf 'wrong answers: %s (ab failed %s, non-2xx %s, logged by pages %s)\n' "$wrong" "$ab_failed" "$ab_non2xx" "$log_wrong"
        printf 'error log: %s expected fatal errors (of %s), crashes %s, leaks %s, other PHP messages %s, other lines %s, core files %s\n' \
            "$log_expected" "$expected_fatals" "$log_crash" "$log_leak" "$log_php" "$log_other" "${#cores_list[@]}"
        for round in $(seq 1 "$ROUNDS"); do whens+=("round$round"); done
        whens+=(end)
        printf 'memory (VmRSS kB / threads):\n  %-8s %-7s' process pid
        for w in "${whens[@]}"; do printf ' %16s' "$w"; done
        echo
        for p in ${PIDS[@]+"${PIDS[@]}"}; do
            role=child
            [ "$p" = "$parent_seen" ] && role=parent
            printf '  %-8s %-7s' "$role" "$p"
            for w in "${whens[@]}"; do printf ' %16s' "${RSS[$w,$p]:--} / ${THR[$w,$p]:--}"; done
            echo
        done
        printf 'time: load %ss, whole mode %ss\n' "$load_time" "$(( $(now) - mode_start ))"
        if [ ${#FAILURES[@]} -gt "$failures_before" ]; then
            printf 'FAILED (opcache %s): %s problem(s)\n' "$MODE" "$(( ${#FAILURES[@]} - failures_before ))"
        else
            printf 'passed (opcache %s)\n' "$MODE"
        fi
    } >"$ROOT/out/report.txt"
    cat "$ROOT/out/report.txt"
    [ ${#FAILURES[@]} -eq "$failures_before" ] || KEEP_ROOTS+=("$ROOT")
    ROOT=
}

for mode in $MODES; do
    apache_run "$mode"
done
echo "time: whole run $(( $(now) - start ))s"
if [ ${#FAILURES[@]} -gt 0 ]; then
    printf 'FAILED: %s problem(s)\n' "${#FAILURES[@]}"
    exit 1
fi
echo "PASSED"
exit 0
}
