# Shared helpers for the scripts in this directory. Source it, do not run it.
# Progress and errors go to stderr; stdout is kept for results.

BRENVIX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BRENVIX_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/brenvix

# Tools print their messages in English, so logs can be grepped.
export LC_ALL=C

# valgrind runs one thread at a time; unfairly, by default, so that a worker
# spinning in a job can keep its owner waiting for tens of seconds.
case " ${VALGRIND_OPTS:-} " in
    *" --fair-sched="*) ;;
    *) export VALGRIND_OPTS="--fair-sched=yes${VALGRIND_OPTS:+ $VALGRIND_OPTS}" ;;
esac

say() { printf '[brenvix] %s\n' "$*" >&2; }
die() { printf '[brenvix] error: %s\n' "$*" >&2; exit 1; }

# show_tail FILE [LINES]: print the end of a log to stderr.
show_tail() {
    local file=$1 lines=${2:-60}
    [ -f "$file" ] || return 0
    printf -- '----- last %s lines of %s -----\n' "$lines" "$file" >&2
    tail -n "$lines" "$file" >&2
    printf -- '----- end of %s -----\n' "$file" >&2
}

# as_root CMD...: run CMD as root (directly, or through sudo when available).
as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        return 1
    fi
}

# apt_install PKG...: install the Debian packages that are not installed yet,
# with the machine's own apt. Refreshes the package lists once if the first
# attempt fails; waits for another apt run to let go of dpkg's lock.
apt_install() {
    local pkg missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q ' installed$' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    command -v apt-get >/dev/null 2>&1 ||
        die "need the packages: ${missing[*]}; apt-get is not available here, install them by hand"
    say "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    local apt=(apt-get -o DPkg::Lock::Timeout=600)
    if as_root "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null >&2; then
        return 0
    fi
    say "install failed; refreshing the package lists and trying again"
    as_root "${apt[@]}" update </dev/null >&2 ||
        die "apt-get update failed (not root and no sudo? no network?); cannot install: ${missing[*]}"
    as_root "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null >&2 ||
        die "could not install: ${missing[*]}"
}

# need_tools TOOL=PACKAGE...: install the package of every missing tool.
need_tools() {
    local pair tool pkg missing=()
    for pair in "$@"; do
        tool=${pair%%=*}
        pkg=${pair#*=}
        command -v "$tool" >/dev/null 2>&1 || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    apt_install "${missing[@]}"
    for pair in "$@"; do
        tool=${pair%%=*}
        command -v "$tool" >/dev/null 2>&1 || die "'$tool' is still missing after installing ${pair#*=}"
    done
}

# lock_dir DIR: take an exclusive lock (fd 9) so two runs do not build the
# same thing at once. Released when the process exits.
lock_dir() {
    mkdir -p "$1"
    exec 9>"$1/.lock"
    if ! flock -n 9; then
        say "waiting for another run holding $1/.lock"
        flock 9
    fi
}

# Wall-clock seconds since the epoch, for timing steps.
now() { date +%s; }

# --- host and opcache arguments, the same for every script ---------------------
# A host is named by a flavour (debug, release, full), optionally with
# --php X.Y (the engine of Debian's phpX.Y: 8.2, the default, or 7.4) or
# --tarball PATH (build it from that PHP source tarball, for example a 7.1
# one, instead of Debian's php8.2), or by --php-config PATH (an existing
# thread-safe PHP). Scripts collect these words in HOST_ARGS and hand them
# unchanged to scripts/host.sh and scripts/build.sh.

# The engine of a host named without --php, --tarball or --php-config.
BRENVIX_DEFAULT_PHP=8.4

# host_arg_words ARG: how many words the host argument starting with ARG
# takes: 1, 2, or 0 when ARG is not a host argument.
host_arg_words() {
    case $1 in
        debug|release|full|--tarball=*|--php-config=*|--php=*) echo 1 ;;
        apache) echo 1 ;;    # the old name of full
        --tarball|--php-config|--php) echo 2 ;;
        *) echo 0 ;;
    esac
}

# opcache_modes MODE [PHP_CONFIG]: the opcache settings a run covers, one a
# line, for --opcache=off|on|both|jit|jit-function|all: both is off and on;
# jit is opcache with its tracing JIT, jit-function with its function JIT,
# and all is off, on and jit. The JIT exists since PHP 8.0: given the
# PHP_CONFIG of an earlier host, all leaves it out and jit dies.
opcache_modes() {
    local jit=1
    if [ -n "${2:-}" ] && [ "$("$2" --vernum)" -lt 80000 ]; then
        jit=
    fi
    case $1 in
        off) echo off ;;
        on) echo on ;;
        both) printf 'off\non\n' ;;
        jit|jit-function)
            [ -n "$jit" ] || die "--opcache=$1 needs PHP 8.0 or later (the JIT)"
            echo "$1" ;;
        all) printf 'off\non\n'; [ -z "$jit" ] || echo jit ;;
        *) die "--opcache takes off, on, both, jit, jit-function or all, not '$1'" ;;
    esac
}

# opcache_so PHP_CONFIG: the path of that host's shared opcache module.
opcache_so() {
    local so
    so=$("$1" --extension-dir)/opcache.so
    [ -f "$so" ] || die "the host of $1 has no $so (every host flavour builds opcache)"
    printf '%s\n' "$so"
}

# opcache_args PHP_CONFIG MODE: php options that load and enable opcache
# for MODE on, jit or jit-function (with that JIT), nothing for off.
opcache_args() {
    [ "$2" != off ] || return 0
    printf '%s\n' -d "zend_extension=$(opcache_so "$1")" -d opcache.enable=1 -d opcache.enable_cli=1
    case $2 in
        jit) printf '%s\n' -d opcache.jit=tracing -d opcache.jit_buffer_size=64M ;;
        jit-function) printf '%s\n' -d opcache.jit=function -d opcache.jit_buffer_size=64M ;;
    esac
}

# opcache_label MODE: the suffix of a pass's name and logs for MODE: none
# for off, -opcache for on, -<mode> for a JIT mode.
opcache_label() {
    case $1 in
        off) ;;
        on) echo -opcache ;;
        *) echo "-$1" ;;
    esac
}

# host_name PHP_CONFIG HOST-ARGS...: the name of the host that HOST-ARGS
# named and scripts/host.sh resolved to PHP_CONFIG, for directories and logs:
# <X.Y>-<flavour> (7.4-debug, 7.1-full) for a host built by scripts/host.sh,
# php-<hash of the path> for --php-config.
host_name() {
    local pc=$1 flavour=debug words ver
    shift
    while [ $# -gt 0 ]; do
        words=$(host_arg_words "$1")
        case $1 in
            --php-config|--php-config=*)
                printf 'php-%s\n' "$(printf '%s' "$pc" | md5sum | cut -c1-10)"
                return
                ;;
            debug|release|full) flavour=$1 ;;
            apache) flavour=full ;;
        esac
        [ "$words" -gt 0 ] && [ $# -ge "$words" ] || die "not a host argument: $*"
        shift "$words"
    done
    ver=$("$pc" --version) || die "$pc --version failed"
    printf '%s-%s\n' "$(printf '%s' "$ver" | cut -d. -f1,2)" "$flavour"
}

# host_arg ARGS...: when ARGS start with a host argument, add its words to
# HOST_ARGS and set HOST_WORDS to their number; otherwise fail, HOST_WORDS
# 0. A host argument without its value is an error.
host_arg() {
    HOST_WORDS=$(host_arg_words "$1")
    [ "$HOST_WORDS" -gt 0 ] || return 1
    [ $# -ge "$HOST_WORDS" ] || die "$1 needs a value"
    HOST_ARGS+=("${@:1:$HOST_WORDS}")
}

# default_flavour FLAVOUR: name FLAVOUR in HOST_ARGS unless they name a
# flavour or an existing PHP.
default_flavour() {
    case " ${HOST_ARGS[*]-} " in
        *" debug "*|*" release "*|*" full "*|*" --php-config"*) ;;
        *) HOST_ARGS=("$1" ${HOST_ARGS[@]+"${HOST_ARGS[@]}"}) ;;
    esac
}

# use_host: the host of HOST_ARGS, built by scripts/host.sh when missing;
# sets PHP_CONFIG, PHP (its CLI), PREFIX and HOST, the host's name: its
# directory in the cache (8.2-debug, 7.1-full, ...), or for any other PHP
# one made from the path of its php-config.
use_host() {
    PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" ${HOST_ARGS[@]+"${HOST_ARGS[@]}"} | tail -n1)
    [ -x "$PHP_CONFIG" ] || die "scripts/host.sh ${HOST_ARGS[*]-} gave no php-config"
    PHP=$("$PHP_CONFIG" --php-binary)
    [ -x "$PHP" ] || die "$PHP_CONFIG names no runnable PHP binary ($PHP)"
    PREFIX=$("$PHP_CONFIG" --prefix)
    if [ "$(dirname "$PREFIX")" = "$BRENVIX_CACHE" ]; then
        HOST=$(basename "$PREFIX")
    else
        HOST=php-$(printf '%s' "$PHP_CONFIG" | sha1sum | cut -c1-10)
    fi
}

# build_module: the module built from clean against the host of HOST_ARGS
# by scripts/build.sh; sets BUILT to its path.
build_module() {
    BUILT=$("$BRENVIX_ROOT/scripts/build.sh" ${HOST_ARGS[@]+"${HOST_ARGS[@]}"} | tail -n1)
    [ -f "$BUILT" ] || die "scripts/build.sh ${HOST_ARGS[*]-} gave no module"
}

# own_copy SO DIR: a copy of the module SO as DIR/brenvix.so, which a
# rebuild by another run cannot pull away; prints its path.
own_copy() {
    mkdir -p "$2"
    cp "$1" "$2/brenvix.so.tmp"
    mv "$2/brenvix.so.tmp" "$2/brenvix.so"
    printf '%s\n' "$2/brenvix.so"
}

# cores: the number of CPUs this process may run on.
cores() { nproc 2>/dev/null || echo 2; }

# by_cores PER-CORE LEAST MOST: PER-CORE times the cores, within LEAST
# and MOST.
by_cores() {
    local n=$(( $(cores) * $1 ))
    [ "$n" -ge "$2" ] || n=$2
    [ "$n" -le "$3" ] || n=$3
    echo "$n"
}
