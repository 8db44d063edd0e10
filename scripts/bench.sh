#!/usr/bin/env bash
# Benchmark brenvix on a host against its floors and a pipe worker.
# Prints one table (markdown) and the goal verdicts on stdout; progress on
# stderr. Writes bench/results/<host>.json and .png (8.2-release.json).
#
#   scripts/bench.sh [HOST]             the whole benchmark (about 3 minutes)
#   scripts/bench.sh --quick [HOST]     a short check of the benchmark itself;
#                                       its results go to bench/.build/quick.*
#   scripts/bench.sh --rounds=N --target-ms=MS --budget-s=S
#                                       rounds, batch length, time budget
#   scripts/bench.sh --only=GROUP,...   only these groups of cases (floor,
#                                       payload, code, curve, lifecycle,
#                                       small, channel, parallel); the file names
#                                       get -GROUP-... (8.2-release-parallel.json);
#                                       no plot; jit alone runs the JIT
#                                       case (below) and nothing else
#
# The JIT case (bench/jit.php) runs a CPU-bound job in its owner and in a
# worker, in a process of its own for each opcache setting: the JIT off,
# tracing and function (PHP 8). It prints its lines on stdout and writes
# them to bench/.build/<host>-jit.jsonl.
#
# HOST: release (the default), debug or full, optionally with --php 7.4 or
# --tarball PATH (a PHP source tarball to build the host from), or
# --php-config PATH (an existing thread-safe PHP). A release host of the
# cache writes bench/results/<host>.* (8.2-release.json, 7.4-release.json);
# the figures of any other go to bench/.build/<host>.json and .png. Runs of different hosts may run at
# once, pinned apart: taskset -c 0-6 scripts/bench.sh & taskset -c 7-13
# scripts/bench.sh --php 8.2 release; then bench/side.php sets them side
# by side.
# Peers (bench/peers/): Node's worker_threads (node or nodejs on PATH, or
# BENCH_NODE), Python's subinterpreters (3.13 or later) and multiprocessing
# (the newest python3.N on PATH or under ~/.pyenv/versions, or
# BENCH_PYTHON); a peer not on the machine is skipped with a line saying so.
# On the channel workloads: Node's MessageChannel ports, Python's
# cross-interpreter queues, multiprocessing.Queue and queue.Queue (threads).
# Builds what is missing first: the host (scripts/host.sh), the module
# (scripts/build.sh), the gate and copy floor program and gnuplot (Debian's
# gnuplot-nox).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,32s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

QUICK=0
ONLY=
PASS=()
HOST_ARGS=()
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --quick) QUICK=1; PASS+=(--quick) ;;
        --rounds=*|--target-ms=*|--budget-s=*) PASS+=("$1") ;;
        --only=*) ONLY=${1#--only=}; PASS+=("$1") ;;
        *)
            host_arg "$@" || usage
            shift $((HOST_WORDS - 1))
            ;;
    esac
    shift
done
default_flavour release

BENCH=$BRENVIX_ROOT/bench
WORK=$BENCH/.build
RESULTS=$BENCH/results
mkdir -p "$WORK" "$RESULTS"
start=$(now)

need_tools g++=g++ gcc=gcc gnuplot=gnuplot-nox

# --- host -------------------------------------------------------------------------
use_host

# --- module -----------------------------------------------------------------------
# own_build: the module built in bench/.build/module, should build.sh fail.
own_build() {
    local dir=$WORK/$HOST-module log=$WORK/$HOST-module.log
    say "building the module in bench/.build/$HOST-module"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$BRENVIX_ROOT/config.m4" "$dir/"
    cp -R "$BRENVIX_ROOT/src" "$dir/src"
    {
        (cd "$dir" && "$PREFIX/bin/phpize") &&
        (cd "$dir" && ./configure --with-php-config="$PHP_CONFIG" --enable-brenvix) &&
        make -C "$dir" -j"$(cores)"
    } </dev/null >"$log" 2>&1 || {
        show_tail "$log"
        die "the module does not build (log: bench/.build/$HOST-module.log)"
    }
    printf '%s\n' "$dir/modules/brenvix.so"
}

if SO=$("$BRENVIX_ROOT/scripts/build.sh" "${HOST_ARGS[@]}" | tail -n1) && [ -f "$SO" ]; then
    :
else
    say "scripts/build.sh ${HOST_ARGS[*]} gave no module"
    SO=$(own_build | tail -n1)
fi
# A private copy: a rebuild during the run cannot pull it away.
SO=$(own_copy "$SO" "$WORK/$HOST")
"$PHP" -n -d "extension=$SO" -r 'exit(extension_loaded("brenvix") ? 0 : 1);' ||
    die "$SO does not load into $PHP"
"$PHP" -n -r 'exit(PHP_DEBUG ? 0 : 1);' &&
    say "warning: $HOST is a debug build; its figures do not compare with a release host's"

# newer_than FILE PATH...: FILE exists and nothing under PATH is newer.
newer_than() {
    local file=$1
    shift
    [ -f "$file" ] && [ -z "$(find "$@" -newer "$file" -print -quit)" ]
}

# --- gate floor -------------------------------------------------------------------
FLOOR=$WORK/gate_floor
if ! newer_than "$FLOOR" "$BENCH/gate_floor.cpp" "$BRENVIX_ROOT/src/gate"; then
    say "building the gate floor program"
    g++ -std=c++17 -O2 -Wall -Wextra -Werror -I"$BRENVIX_ROOT/src" \
        "$BENCH/gate_floor.cpp" "$BRENVIX_ROOT/src/gate/gate.cpp" -o "$FLOOR.$$" -pthread ||
        die "the gate floor program does not build"
    # renamed into place: a run of another host may be using it
    mv "$FLOOR.$$" "$FLOOR"
fi

# --- thread floor ------------------------------------------------------------------
# bench/thread_floor.c, against the host's embed SAPI (lib/libphp.so, the
# release hosts of PHP 8): a thread with a context and a request of the
# engine's alone. A host without one goes without, and the benchmark says so.
THREAD_FLOOR=$WORK/$HOST-thread_floor
if [ -f "$PREFIX/lib/libphp.so" ] && [ -f "$PREFIX/include/php/sapi/embed/php_embed.h" ]; then
    if ! newer_than "$THREAD_FLOOR" "$BENCH/thread_floor.c" "$PREFIX/lib/libphp.so"; then
        say "building the thread floor program"
        # shellcheck disable=SC2046
        gcc -std=gnu11 -O2 -Wall -Wextra -Werror -Wno-unused-parameter $("$PHP_CONFIG" --includes) \
            "$BENCH/thread_floor.c" -o "$THREAD_FLOOR.$$" -L"$PREFIX/lib" -lphp -Wl,-rpath,"$PREFIX/lib" \
            $("$PHP_CONFIG" --ldflags) $("$PHP_CONFIG" --libs) -lpthread ||
            die "the thread floor program does not build"
        mv "$THREAD_FLOOR.$$" "$THREAD_FLOOR"
    fi
    PASS+=("--thread-floor=$THREAD_FLOOR")
else
    say "no thread floor: $HOST has no embed SAPI (lib/libphp.so)"
fi

# --- peers ------------------------------------------------------------------------
# newest_python: the Python of the highest version found, or nothing.
newest_python() {
    local candidate best= best_version=0 version
    for candidate in $(compgen -c python3. | sort -u) "$HOME"/.pyenv/versions/3.*/bin/python3 python3; do
        candidate=$(command -v "$candidate" 2>/dev/null) || continue
        version=$("$candidate" -c 'import sys; print(sys.version_info[0] * 100 + sys.version_info[1])' 2>/dev/null) || continue
        if [ "$version" -gt "$best_version" ]; then
            best=$candidate best_version=$version
        fi
    done
    printf '%s' "$best"
}
NODE=${BENCH_NODE-$(command -v node || command -v nodejs || true)}
PYTHON=${BENCH_PYTHON-$(newest_python)}
PASS+=("--node=$NODE" "--python=$PYTHON")

# --- the JIT case ---------------------------------------------------------------------
# run_jit: the owner and a worker beside each other, the JIT off and on
run_jit() {
    local dir out=$WORK/$HOST-jit.jsonl mode settings
    dir=$("$PHP" -n -r 'echo ini_get("extension_dir");')
    if [ ! -f "$dir/opcache.so" ] || ! "$PHP" -n -r 'exit(PHP_MAJOR_VERSION >= 8 ? 0 : 1);'; then
        say "the JIT case: skipped, $HOST has no JIT"
        return 0
    fi
    : >"$out"
    for mode in disable tracing function; do
        settings=(-d "zend_extension=$dir/opcache.so" -d opcache.enable_cli=1 -d "opcache.jit=$mode")
        [ "$mode" = disable ] || settings+=(-d opcache.jit_buffer_size=64M)
        say "the JIT case, opcache.jit=$mode"
        "$PHP" -n -d memory_limit=-1 "${settings[@]}" -d "extension=$SO" "$BENCH/jit.php" \
            $([ "$QUICK" = 1 ] && echo --quick) </dev/null | tee -a "$out" ||
            die "the JIT case failed"
    done
}
if [ "$ONLY" = jit ]; then
    run_jit
    exit 0
fi

# --- run --------------------------------------------------------------------------
RAW=$WORK/$HOST-raw.json
if [ "$QUICK" = 1 ]; then
    RAW=$WORK/$HOST-quick-raw.json JSON=$WORK/quick.json PNG=$WORK/quick.png
elif [ "${HOST%-release}" != "$HOST" ] && [ "$(dirname "$PREFIX")" = "$BRENVIX_CACHE" ]; then
    JSON=$RESULTS/$HOST.json PNG=$RESULTS/$HOST.png
else
    JSON=$WORK/$HOST.json PNG=$WORK/$HOST.png
fi
# a partial run beside the whole one: 8.2-release-parallel.json, say
if [ -n "$ONLY" ]; then
    RAW=${RAW%.json}-${ONLY//,/-}.json JSON=${JSON%.json}-${ONLY//,/-}.json PNG=${PNG%.png}-${ONLY//,/-}.png
fi
CURVE=$WORK/$HOST-curve.dat

say "running the benchmark with $("$PHP" -n -v | head -n1)"
"$PHP" -n -d memory_limit=-1 -d "extension=$SO" "$BENCH/bench.php" \
    --floor="$FLOOR" --extension="$SO" --out="$RAW" ${PASS[@]+"${PASS[@]}"} </dev/null ||
    die "the benchmark failed"
"$PHP" -n "$BENCH/report.php" "$RAW" "$JSON" "$CURVE" || die "the report failed"
if [ -n "$ONLY" ]; then
    # the plot is of the size curve, which a partial run may not have
    say "figures in ${JSON#"$BRENVIX_ROOT"/}; $(( $(now) - start ))s in all"
    exit 0
fi
run_jit
gnuplot -e "data='$CURVE'; out='$PNG'" "$BENCH/plot.gp" || die "gnuplot failed"
say "figures in ${JSON#"$BRENVIX_ROOT"/}, plot in ${PNG#"$BRENVIX_ROOT"/}; $(( $(now) - start ))s in all"
