#!/usr/bin/env bash
# Differential fuzzing of enter(): random closures and arguments, run both in
# a worker and in the calling thread, outcomes compared.
#
#   scripts/fuzz.sh [--valgrind] [--opcache=off|on|both] [HOST] [SECONDS] [SEED]
#
# SECONDS bounds the run (default 60), shared out between the opcache modes;
# SEED picks the cases (default fixed, so two runs generate the same cases).
# The saved seeds in tests/fuzz/seeds.txt run first in every mode. HOST:
# debug (the default), release or full, optionally with --php 7.4 or
# --tarball PATH, or
# --php-config PATH; the host comes from scripts/host.sh and the module is
# built in build/fuzz/<host>/ when missing or when the sources changed.
# --opcache: without opcache, with it enabled, or both (the default). The
# last line is "N cases, N failures"; the exit status is nonzero on a
# failure, a crash, a hang or an engine leak report.
#
#   scripts/fuzz.sh --case SEED     replays one case in each mode and prints
#                                   its source
#   scripts/fuzz.sh --gdb ...       runs php under gdb, which prints the
#                                   backtraces of all threads on a crash
#
# FUZZ_SKIP=lone-refs,globals,recursive leaves those classes of failure
# uncounted (with recursive, results that hold themselves are not entered).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,24s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

SECONDS_BUDGET=60
SEED=20261222
VALGRIND=0
GDB=0
OPCACHE=both
HOST_ARGS=()
CASE=
positional=()
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --valgrind) VALGRIND=1 ;;
        --gdb) GDB=1 ;;
        --opcache=*) OPCACHE=${1#--opcache=} ;;
        --case) [ $# -ge 2 ] || usage; CASE=$2; shift ;;
        *)
            if host_arg "$@"; then
                shift $((HOST_WORDS - 1))
            else
                [ "${1#-}" = "$1" ] || [[ $1 =~ ^-[0-9]+$ ]] || usage
                positional+=("$1")
            fi
            ;;
    esac
    shift
done
MODES=$(opcache_modes "$OPCACHE")
[ ${#positional[@]} -le 2 ] || usage
[ ${#positional[@]} -lt 1 ] || SECONDS_BUDGET=${positional[0]}
[ ${#positional[@]} -lt 2 ] || SEED=${positional[1]}
[[ $SECONDS_BUDGET =~ ^[0-9]+$ ]] || die "SECONDS must be a whole number, not '$SECONDS_BUDGET'"
[[ $SEED =~ ^-?[0-9]+$ ]] || die "SEED must be an integer, not '$SEED'"
default_flavour debug

need_tools gcc=gcc g++=g++ make=make autoconf=autoconf timeout=coreutils sha1sum=coreutils

use_host
PHPIZE=$PREFIX/bin/phpize

# The module, in a directory of its own (scripts/build.sh and test.sh clean
# build/<flavour>/ at every run); rebuilt only when its sources changed.
BUILD=$BRENVIX_ROOT/build/fuzz/$HOST
SO=$BUILD/modules/brenvix.so
key=$( { echo "$PHP_CONFIG"; cat "$BRENVIX_ROOT/config.m4";
         find "$BRENVIX_ROOT/src" -type f | LC_ALL=C sort | xargs cat; } | sha1sum | cut -c1-40)
lock_dir "$BRENVIX_ROOT/build/fuzz"
if [ ! -f "$SO" ] || [ "$(cat "$BUILD/.key" 2>/dev/null)" != "$key" ]; then
    say "building brenvix for fuzzing in build/fuzz/$HOST"
    rm -rf "$BUILD"
    mkdir -p "$BUILD"
    cp "$BRENVIX_ROOT/config.m4" "$BUILD/"
    cp -R "$BRENVIX_ROOT/src" "$BUILD/src"
    (
        cd "$BUILD" &&
            "$PHPIZE" &&
            ./configure --with-php-config="$PHP_CONFIG" --enable-brenvix &&
            make -j"$(cores)"
    ) </dev/null >"$BUILD/build.log" 2>&1 || {
        show_tail "$BUILD/build.log"
        die "the module does not build (log: build/fuzz/$HOST/build.log)"
    }
    [ -f "$SO" ] || die "make succeeded but $SO is missing"
    printf '%s\n' "$key" >"$BUILD/.key"
else
    say "reusing build/fuzz/$HOST/modules/brenvix.so"
fi
flock -u 9

OUT_ROOT=$BRENVIX_ROOT/build/fuzz/out/$HOST
mkdir -p "$OUT_ROOT"
SO=$(own_copy "$SO" "$OUT_ROOT")

RUN=()
SLACK=120            # a batch that overruns its time by this much hangs
if [ "$VALGRIND" = 1 ]; then
    need_tools valgrind=valgrind
    export USE_ZEND_ALLOC=0 USE_TRACKED_ALLOC=1 ZEND_DONT_UNLOAD_MODULES=1
    RUN=(valgrind -q --error-exitcode=9 --leak-check=full --show-leak-kinds=definite
         --errors-for-leak-kinds=definite --num-callers=40
         --suppressions="$BRENVIX_ROOT/tests/valgrind.supp")
    SLACK=600
fi
if [ "$GDB" = 1 ]; then
    [ "$VALGRIND" = 0 ] || die "--gdb and --valgrind do not go together"
    need_tools gdb=gdb
    RUN=(gdb -q -batch -return-child-result -ex 'set print thread-events off' -ex run
         -ex 'thread apply all bt' --args)
fi
# FUZZ_SKIP=CLASS,... leaves those failure classes uncounted
SKIP=(${FUZZ_SKIP:+--skip "$FUZZ_SKIP"})
# A runaway allocation ends in the process, not in the machine's memory.
LIMIT_KB=$((8 << 20))
[ "$VALGRIND" = 0 ] || LIMIT_KB=unlimited

# mode_files MODE: where the batches of that opcache mode write; sets OUT,
# CURRENT, STDOUT, STDERR and PHP_ARGS
mode_files() {
    local opcache=()
    OUT=$OUT_ROOT/opcache-$1
    mkdir -p "$OUT"
    CURRENT=$OUT/current-case.txt
    STDOUT=$OUT/stdout.log
    STDERR=$OUT/stderr.log
    rm -f "$CURRENT" "$STDOUT" "$STDERR"
    mapfile -t opcache < <(opcache_args "$PHP_CONFIG" "$1")
    PHP_ARGS=(-n ${opcache[@]+"${opcache[@]}"} -d "extension=$SO" -d display_errors=0 -d log_errors=0
              -d error_reporting=-1 -d memory_limit=512M)
}

# report PROBLEM: what went wrong with the last batch, and the case it ran
report() {
    say "$1"
    if [ -f "$CURRENT" ]; then
        printf -- '----- the case that was running (%s) -----\n' "${CURRENT#"$BRENVIX_ROOT"/}" >&2
        cat "$CURRENT" >&2
    fi
}

# batch ARGS...: one php process; sets STATUS
batch() {
    set +e
    (ulimit -v "$LIMIT_KB" && exec timeout -k 10 "$1" ${RUN[@]+"${RUN[@]}"} "$PHP" "${PHP_ARGS[@]}" \
        "$BRENVIX_ROOT/tests/fuzz/fuzz.php" "${@:2}" --current "$CURRENT" ${SKIP[@]+"${SKIP[@]}"}) \
        </dev/null 2>>"$STDERR" | tee -a "$STDOUT" | tee "$OUT/batch.log"
    STATUS=${PIPESTATUS[0]}
    set -e
}

# check_batch: classifies the batch's end; sets PROBLEM
check_batch() {
    local last
    PROBLEM=
    last=$(grep -aE '^[0-9]+ cases, [0-9]+ failures$' "$OUT/batch.log" | tail -n1 || true)
    if grep -qaE '^(Thread .*|Program) received signal' "$OUT/batch.log"; then
        PROBLEM="crash: $(grep -a -m1 'received signal' "$OUT/batch.log")"
    elif [ "$STATUS" -eq 124 ] || [ "$STATUS" -eq 137 ]; then
        PROBLEM="hang: the batch did not end in time"
    elif [ "$STATUS" -gt 128 ] && [ "$STATUS" -lt 192 ]; then
        PROBLEM="crash: signal $((STATUS - 128))"
    elif [ "$STATUS" -eq 255 ]; then
        PROBLEM="the owner ended with a fatal error (status 255): $(grep -a -m1 '^\[fuzz\] owner fatal' "$STDERR" || true)"
    elif [ "$STATUS" -eq 9 ] && [ "$VALGRIND" = 1 ]; then
        PROBLEM="valgrind reported errors (${STDERR#"$BRENVIX_ROOT"/})"
    elif ! [[ $last =~ ^[0-9]+\ cases,\ [0-9]+\ failures$ ]]; then
        PROBLEM="the batch ended (status $STATUS) without its count"
    fi
    # The debug engine reports blocks a request did not free.
    if grep -qaE 'memory leaks detected|Leaked [0-9]+ bytes|^==[0-9]+== .*(Invalid|uninitialised|Mismatched|definitely lost)' "$STDERR"; then
        PROBLEM="${PROBLEM:+$PROBLEM; }leaks or memory errors on stderr (${STDERR#"$BRENVIX_ROOT"/})"
    fi
}

if [ -n "$CASE" ]; then
    bad=0
    for mode in $MODES; do
        say "replaying case $CASE on $HOST, opcache $mode"
        mode_files "$mode"
        batch $((SLACK * 2)) --case "$CASE"
        check_batch
        if [ -n "$PROBLEM" ]; then
            report "$PROBLEM"
            bad=1
        elif [ "$STATUS" -ne 0 ]; then
            bad=1
        fi
    done
    exit "$bad"
fi

cases=0
failures=0
skipped=0
classes=
broken=0

# fuzz_mode MODE SECONDS: the batches of one opcache mode, counted into
# cases, failures, skipped and classes; sets broken on a crash, hang or leak
fuzz_mode() {
    local mode=$1 budget=$2 start next=0 first=1 left seeds line
    mode_files "$mode"
    say "fuzzing $HOST with opcache $mode for ${budget}s, seed $SEED$([ "$VALGRIND" = 1 ] && echo ', under valgrind')"
    start=$(now)
    while :; do
        left=$((budget - ($(now) - start)))
        [ "$first" = 1 ] || [ "$left" -gt 0 ] || break
        [ "$left" -gt 0 ] || left=1
        seeds=()
        [ "$first" = 0 ] || seeds=(--seeds "$BRENVIX_ROOT/tests/fuzz/seeds.txt")
        batch $((left + SLACK)) --seconds "$left" --seed "$SEED" --start "$next" ${seeds[@]+"${seeds[@]}"}
        check_batch
        line=$(grep -a '^\[fuzz\] batch ' "$OUT/batch.log" | tail -n1 || true)
        if [[ $line =~ next=([0-9]+)\ cases=([0-9]+)\ failures=([0-9]+)\ skipped=([0-9]+)\ classes=(.*)$ ]]; then
            cases=$((cases + BASH_REMATCH[2]))
            failures=$((failures + BASH_REMATCH[3]))
            skipped=$((skipped + BASH_REMATCH[4]))
            [ -z "${BASH_REMATCH[5]}" ] || classes="$classes,${BASH_REMATCH[5]}"
            [ "${BASH_REMATCH[1]}" -gt "$next" ] || [ "$first" = 1 ] || PROBLEM=${PROBLEM:-"a batch ran no case"}
            next=${BASH_REMATCH[1]}
        fi
        if [ -n "$PROBLEM" ]; then
            report "$PROBLEM (opcache $mode)"
            if [ -s "$STDERR" ]; then
                printf -- '----- stderr, last 40 lines -----\n' >&2
                tail -n 40 "$STDERR" >&2
            fi
            broken=$((broken + 1))
            return
        fi
        first=0
    done
    say "opcache $mode: stdout of the batches: ${STDOUT#"$BRENVIX_ROOT"/}; stderr: ${STDERR#"$BRENVIX_ROOT"/}"
}

# The budget is shared out: each mode gets what is left over the modes left.
mapfile -t modes <<<"$MODES"
begin=$(now)
for i in "${!modes[@]}"; do
    left=$((SECONDS_BUDGET - ($(now) - begin)))
    [ "$left" -gt 0 ] || left=0
    fuzz_mode "${modes[$i]}" $((left / (${#modes[@]} - i)))
done

if [ -n "$classes" ]; then
    say "failures by class: $(printf '%s' "${classes#,}" | tr ',' '\n' |
        awk -F: '{n[$1] += $2} END {for (c in n) printf "%s %d, ", c, n[c]}' | sed 's/, $//')"
fi
[ "$skipped" -eq 0 ] || say "not counted (FUZZ_SKIP=$FUZZ_SKIP): $skipped"
echo "$cases cases, $((failures + broken)) failures"
[ "$failures" -eq 0 ] && [ "$broken" -eq 0 ]
