#!/usr/bin/env bash
# Benchmark brenvix on the release host against its floors and a pipe worker.
# Prints one table (markdown) and the goal verdicts on stdout; progress on
# stderr. Writes bench/results/latest.json and bench/results/latest.png.
#
#   scripts/bench.sh                    the whole benchmark (about 5 minutes)
#   scripts/bench.sh --quick            a short check of the benchmark itself;
#                                       its results go to bench/.build/quick.*
#   scripts/bench.sh --rounds=N --target-ms=MS --budget-s=S
#                                       rounds, batch length, time budget
#
# Builds what is missing first: the release host (scripts/host.sh release),
# the module (scripts/build.sh release, reused while it is newer than src/),
# the gate floor program and gnuplot (Debian's gnuplot-nox).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,14s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

QUICK=0
PASS=()
for arg in "$@"; do
    case $arg in
        -h|--help) usage ;;
        --quick) QUICK=1; PASS+=(--quick) ;;
        --rounds=*|--target-ms=*|--budget-s=*) PASS+=("$arg") ;;
        *) usage ;;
    esac
done

BENCH=$BRENVIX_ROOT/bench
WORK=$BENCH/.build
RESULTS=$BENCH/results
mkdir -p "$WORK" "$RESULTS"
start=$(now)

need_tools g++=g++ gnuplot=gnuplot-nox

# --- host -------------------------------------------------------------------------
PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" release | tail -n1)
PHP=$("$PHP_CONFIG" --php-binary)
[ -x "$PHP" ] || die "$PHP_CONFIG names no runnable PHP binary ($PHP)"

# --- module -----------------------------------------------------------------------
# newer_than FILE PATH...: FILE exists and nothing under PATH is newer.
newer_than() {
    local file=$1
    shift
    [ -f "$file" ] && [ -z "$(find "$@" -newer "$file" -print -quit)" ]
}

# own_build: the module built in bench/.build/module, should build.sh fail.
own_build() {
    local dir=$WORK/module log=$WORK/module.log
    say "building the module in bench/.build/module"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$BRENVIX_ROOT/config.m4" "$dir/"
    cp -R "$BRENVIX_ROOT/src" "$dir/src"
    {
        (cd "$dir" && "$("$PHP_CONFIG" --prefix)/bin/phpize") &&
        (cd "$dir" && ./configure --with-php-config="$PHP_CONFIG" --enable-brenvix) &&
        make -C "$dir" -j"$(nproc 2>/dev/null || echo 2)"
    } </dev/null >"$log" 2>&1 || {
        show_tail "$log"
        die "the module does not build (log: bench/.build/module.log)"
    }
    printf '%s\n' "$dir/modules/brenvix.so"
}

SO=$BRENVIX_ROOT/build/release/modules/brenvix.so
if newer_than "$SO" "$BRENVIX_ROOT/src" "$BRENVIX_ROOT/config.m4"; then
    say "reusing build/release/modules/brenvix.so"
elif [ -x "$BRENVIX_ROOT/scripts/build.sh" ] && SO=$("$BRENVIX_ROOT/scripts/build.sh" release | tail -n1) && [ -f "$SO" ]; then
    :
else
    say "scripts/build.sh release gave no module"
    SO=$(own_build | tail -n1)
fi
# A private copy: a rebuild of build/release during the run cannot pull it away.
cp "$SO" "$WORK/brenvix.so.tmp"
mv "$WORK/brenvix.so.tmp" "$WORK/brenvix.so"
SO=$WORK/brenvix.so
"$PHP" -n -d "extension=$SO" -r 'exit(extension_loaded("brenvix") && !PHP_DEBUG ? 0 : 1);' ||
    die "$SO does not load into the release host $PHP"

# --- gate floor -------------------------------------------------------------------
FLOOR=$WORK/gate_floor
if ! newer_than "$FLOOR" "$BENCH/gate_floor.cpp" "$BRENVIX_ROOT/src/gate"; then
    say "building the gate floor program"
    g++ -std=c++17 -O2 -Wall -Wextra -Werror -I"$BRENVIX_ROOT/src" \
        "$BENCH/gate_floor.cpp" "$BRENVIX_ROOT/src/gate/gate.cpp" -o "$FLOOR" -pthread ||
        die "the gate floor program does not build"
fi

# --- run --------------------------------------------------------------------------
if [ "$QUICK" = 1 ]; then
    RAW=$WORK/quick-raw.json JSON=$WORK/quick.json PNG=$WORK/quick.png
else
    RAW=$WORK/raw.json JSON=$RESULTS/latest.json PNG=$RESULTS/latest.png
fi
CURVE=$WORK/curve.dat

say "running the benchmark with $("$PHP" -n -v | head -n1)"
"$PHP" -n -d memory_limit=-1 -d "extension=$SO" "$BENCH/bench.php" \
    --floor="$FLOOR" --extension="$SO" --out="$RAW" ${PASS[@]+"${PASS[@]}"} </dev/null ||
    die "the benchmark failed"
"$PHP" -n "$BENCH/report.php" "$RAW" "$JSON" "$CURVE" || die "the report failed"
gnuplot -e "data='$CURVE'; out='$PNG'" "$BENCH/plot.gp" || die "gnuplot failed"
say "figures in ${JSON#"$BRENVIX_ROOT"/}, plot in ${PNG#"$BRENVIX_ROOT"/}; $(( $(now) - start ))s in all"
