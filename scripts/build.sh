#!/usr/bin/env bash
# Build the brenvix module from a clean state against a thread-safe PHP host.
# The last line of stdout is the absolute path of the built brenvix.so:
#
#   scripts/build.sh [--php 7.4 | --tarball PATH] [debug|release|full]
#   scripts/build.sh --php-config PATH    against an existing thread-safe PHP
#
# The host arguments are those of scripts/host.sh, which builds the host on
# first use (debug PHP 8.2 by default). The module is built in
# build/<X.Y>-<flavour>/ (build/php-<hash>/ for --php-config), a copy of
# config.m4 and the sources of src/; a warning from the project's own sources fails the build.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

case ${1:-} in
    -h|--help) usage ;;
esac

# phpize_of PHP_CONFIG: the phpize installed beside that php-config
# (php-config7.4 goes with phpize7.4).
phpize_of() {
    local pc=$1 dir base candidate
    dir=$(dirname "$pc")
    base=$(basename "$pc")
    candidate=$dir/${base/php-config/phpize}
    if [ -x "$candidate" ]; then
        printf '%s\n' "$candidate"
        return
    fi
    candidate=$("$pc" --prefix)/bin/phpize
    [ -x "$candidate" ] || die "found no phpize beside $pc nor in $("$pc" --prefix)/bin"
    printf '%s\n' "$candidate"
}

need_tools gcc=gcc g++=g++ make=make autoconf=autoconf md5sum=coreutils

PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" "$@" | tail -n1)
[ -x "$PHP_CONFIG" ] || die "scripts/host.sh $* gave no php-config"
PHPIZE=$(phpize_of "$PHP_CONFIG")
FLAVOUR=$(host_name "$PHP_CONFIG" "$@")
BUILD=$BRENVIX_ROOT/build/$FLAVOUR
LOGS=$BRENVIX_ROOT/build/logs

lock_dir "$BRENVIX_ROOT/build/.$FLAVOUR"
start=$(now)
say "building brenvix against $("$PHP_CONFIG" --version) ($FLAVOUR) in build/$FLAVOUR"

rm -rf "$BUILD"
mkdir -p "$BUILD" "$LOGS"
cp "$BRENVIX_ROOT/config.m4" "$BUILD/"
# The sources alone: objects an in-tree phpize build left in src/ would be
# linked as they are, and edited sources not compiled.
(cd "$BRENVIX_ROOT" && find src -type f \( -name '*.cpp' -o -name '*.h' \)) | while read -r f; do
    install -D -m 644 "$BRENVIX_ROOT/$f" "$BUILD/$f"
done

(cd "$BUILD" && "$PHPIZE") </dev/null >"$LOGS/$FLAVOUR-phpize.log" 2>&1 || {
    show_tail "$LOGS/$FLAVOUR-phpize.log"
    die "phpize failed (log: build/logs/$FLAVOUR-phpize.log)"
}
(cd "$BUILD" && ./configure --with-php-config="$PHP_CONFIG" --enable-brenvix) \
    </dev/null >"$LOGS/$FLAVOUR-configure.log" 2>&1 || {
    show_tail "$LOGS/$FLAVOUR-configure.log"
    die "configure failed (log: build/logs/$FLAVOUR-configure.log)"
}
make -C "$BUILD" -j"$(nproc 2>/dev/null || echo 2)" </dev/null >"$LOGS/$FLAVOUR-make.log" 2>&1 || {
    grep -E '(error|warning):' "$LOGS/$FLAVOUR-make.log" >&2 || show_tail "$LOGS/$FLAVOUR-make.log"
    die "make failed (log: build/logs/$FLAVOUR-make.log)"
}

# Diagnostics located in the project's sources: the copies in the build
# directory, named absolutely or relatively.
warnings=$(grep -E "^(\\./|$BUILD/)?src/[^:]*:[0-9]+(:[0-9]+)?: warning:" "$LOGS/$FLAVOUR-make.log" || true)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings" | sed "s|$BUILD/||" | sort -u >&2
    die "the build of src/ has warnings (log: build/logs/$FLAVOUR-make.log)"
fi

SO=$BUILD/modules/brenvix.so
[ -f "$SO" ] || die "make succeeded but $SO is missing"
say "built brenvix in $(( $(now) - start ))s"
printf '%s\n' "$SO"
