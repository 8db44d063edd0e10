#!/usr/bin/env bash
# Build (once) and select the thread-safe PHP that brenvix is built and tested
# against. The last line of stdout is the absolute path of its php-config:
#
#   scripts/host.sh [debug]              debug, thread-safe CLI (the default)
#   scripts/host.sh release              optimised, thread-safe CLI
#   scripts/host.sh apache               debug, thread-safe CLI and Apache
#                                        module (lib/libphp7.so), built with
#                                        the machine's apxs
#   scripts/host.sh --php-config PATH    use an existing thread-safe PHP
#
# Hosts are built from Debian's php7.4 source package into
# ${XDG_CACHE_HOME:-$HOME/.cache}/brenvix and reused by later runs.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

CACHE=$BRENVIX_CACHE
SUITE=bullseye           # the Debian release that ships PHP 7.4
SRCPKG=php7.4
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

usage() {
    sed -n '2,13s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

# --- existing PHP ----------------------------------------------------------

# check_zts PHP_CONFIG: succeed if that PHP was built thread-safe.
check_zts() {
    local pc=$1 bin inc
    bin=$("$pc" --php-binary 2>/dev/null || true)
    if [ -n "$bin" ] && [ -x "$bin" ]; then
        [ "$("$bin" -n -r 'echo PHP_ZTS;' 2>/dev/null || true)" = 1 ] && return 0
    fi
    inc=$("$pc" --include-dir 2>/dev/null || true)
    if [ -n "$inc" ] && [ -f "$inc/main/php_config.h" ]; then
        grep -q '^#define ZTS 1' "$inc/main/php_config.h" && return 0
    fi
    return 1
}

use_existing() {
    local pc=$1
    [ -n "$pc" ] || die "--php-config needs a path"
    if [ "${pc#/}" = "$pc" ] && [ "${pc#*/}" = "$pc" ]; then
        pc=$(command -v "$pc" || true)       # a bare name: look it up in PATH
        [ -n "$pc" ] || die "no php-config named '$1' in PATH"
    fi
    [ -e "$pc" ] || die "$pc does not exist"
    [ -x "$pc" ] || die "$pc is not executable"
    pc=$(cd "$(dirname "$pc")" && pwd)/$(basename "$pc")
    "$pc" --version >/dev/null 2>&1 || die "$pc does not work as a php-config (--version failed)"
    if ! check_zts "$pc"; then
        say "brenvix needs a thread-safe PHP (built with --enable-maintainer-zts); $pc is not"
        exit 1
    fi
    say "using PHP $("$pc" --version) (thread-safe) from $pc"
    printf '%s\n' "$pc"
}

# --- flavours ----------------------------------------------------------------
# One entry per host flavour: the configure options it adds to the common ones.
# A new flavour (for example an Apache mod_php host: --with-apxs2=/usr/bin/apxs,
# tools apache2-dev) is a new case here plus, if it needs them, extra packages
# in flavour_packages.

COMMON_OPTS=(
    --enable-maintainer-zts
    --disable-all
    --enable-cli
    --disable-cgi
    --disable-phpdbg
    --without-pear
    --enable-json
    --enable-posix
)

flavour_opts() {
    case $1 in
        debug)   echo --enable-debug ;;
        release) echo ;;
        # Debug, for its leak reports and assertions in the Apache log.
        apache)  echo --enable-debug --with-apxs2=/usr/bin/apxs ;;
        *) return 1 ;;
    esac
}

flavour_packages() {
    case $1 in
        debug|release) echo ;;
        apache) echo apache2 apache2-dev ;;
    esac
}

# flavour_install FLAVOUR BUILD-DIR PREFIX: install the built host.
flavour_install() {
    case $1 in
        # apxs would copy the module into the system's Apache and enable it
        # there: skip that step and keep the module in the prefix instead.
        apache)
            make -C "$2" install INSTALL_IT=: &&
                install -D -m 755 "$2/libs/libphp7.so" "$3/lib/libphp7.so"
            ;;
        *) make -C "$2" install ;;
    esac
}

# --- source ------------------------------------------------------------------

# debian_mirror: the first Debian archive URI of the machine's apt sources
# (not the security archive).
debian_mirror() {
    local uri
    if [ -n "${BRENVIX_DEBIAN_MIRROR:-}" ]; then
        echo "$BRENVIX_DEBIAN_MIRROR"
        return
    fi
    uri=$(
        {
            # deb822 files: one stanza per paragraph; keep enabled ones.
            for f in /etc/apt/sources.list.d/*.sources; do
                [ -f "$f" ] || continue
                awk '
                    function flush() {
                        if (uris != "" && enabled) print uris " " signed
                        uris = ""; signed = ""; enabled = 1
                    }
                    BEGIN { enabled = 1 }
                    /^[ \t]*#/ { next }
                    /^[ \t]*$/ { flush(); next }
                    tolower($1) == "uris:" { $1 = ""; uris = $0 }
                    tolower($1) == "signed-by:" { signed = $2 }
                    tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
                    END { flush() }
                ' "$f"
            done
            # one-line format
            for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
                [ -f "$f" ] || continue
                awk '$1 == "deb" || $1 == "deb-src" {
                        for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i " " $0; break }
                     }' "$f"
            done
        } | awk '
            # field 1 is the first URI; the rest tells whose archive it is
            $1 ~ /security/ { next }
            $1 ~ /\/debian\/?$/ || $0 ~ /debian-archive-keyring/ { print $1; exit }
        '
    )
    [ -n "$uri" ] ||
        die "found no Debian archive in /etc/apt/sources.list{,.d}; set BRENVIX_DEBIAN_MIRROR to its URI"
    echo "${uri%/}"
}

# private_apt ARGS...: run apt-get with a private source list, lists and cache,
# all inside the cache dir, so the machine's apt setup is left as it is.
private_apt() {
    local d=$CACHE/apt
    apt-get \
        -o Dir::Etc::SourceList="$d/sources.list" \
        -o Dir::Etc::SourceParts="$d/sources.list.d" \
        -o Dir::State::Lists="$d/lists" \
        -o Dir::Cache="$d/cache" \
        -o Dir::Cache::pkgcache="$d/cache/pkgcache.bin" \
        -o Dir::Cache::srcpkgcache="$d/cache/srcpkgcache.bin" \
        "$@"
}

# fetch_source: download and unpack the upstream PHP tarball of Debian's
# php7.4 source package; prints the unpacked source dir.
fetch_source() {
    local d=$CACHE/apt dl=$CACHE/downloads mirror orig ver src
    # Already unpacked by an earlier run: no network needed.
    for src in "$CACHE"/php-7.4.*/; do
        if [ -f "$src/.brenvix-unpacked" ]; then
            echo "${src%/}"
            return
        fi
    done

    need_tools apt-get=apt xz=xz-utils tar=tar
    [ -f "$KEYRING" ] || apt_install debian-archive-keyring
    mirror=$(debian_mirror)
    say "getting the $SRCPKG source package ($SUITE) from the machine's Debian archive"
    mkdir -p "$d/sources.list.d" "$d/lists/partial" "$d/cache/archives/partial" "$dl"
    printf 'deb-src [signed-by=%s] %s %s main\n' "$KEYRING" "$mirror" "$SUITE" >"$d/sources.list"
    private_apt update </dev/null >"$d/update.log" 2>&1 || {
        show_tail "$d/update.log" 30
        die "apt-get update of the private $SUITE source list failed"
    }
    (cd "$dl" && private_apt source --download-only "$SRCPKG") </dev/null >"$d/source.log" 2>&1 || {
        show_tail "$d/source.log" 30
        die "apt-get source --download-only $SRCPKG failed"
    }
    orig=$(ls -1 "$dl"/"${SRCPKG}"_*.orig.tar.* 2>/dev/null | grep -E '\.orig\.tar\.(xz|gz|bz2)$' | sort -V | tail -n1 || true)
    [ -n "$orig" ] || die "no upstream tarball of $SRCPKG in $dl"
    ver=${orig##*/${SRCPKG}_}
    ver=${ver%%.orig.tar.*}
    src=$CACHE/php-$ver
    say "unpacking $(basename "$orig")"
    rm -rf "$src" "$src.tmp"
    mkdir -p "$src.tmp"
    tar -xf "$orig" -C "$src.tmp"
    [ -f "$src.tmp/php-$ver/configure" ] || die "$orig does not hold php-$ver/configure"
    mv "$src.tmp/php-$ver" "$src"
    rmdir "$src.tmp"
    touch "$src/.brenvix-unpacked"
    echo "$src"
}

# --- build -------------------------------------------------------------------

build_flavour() {
    local flavour=$1 extra src prefix bdir logs key stamp start jobs
    local opts=()
    extra=$(flavour_opts "$flavour") || usage
    prefix=$CACHE/$flavour
    bdir=$CACHE/build-$flavour
    logs=$CACHE/logs
    stamp=$CACHE/$flavour.stamp

    # A finished host is reused at once.
    if [ -f "$stamp" ] && [ -x "$prefix/bin/php" ] && [ -x "$prefix/bin/php-config" ]; then
        src=$(sed -n 's/^source=//p' "$stamp")
        key="source=$src"$'\n'"options=${COMMON_OPTS[*]} $extra"
        if [ "$(cat "$stamp")" = "$key" ] && [ -d "$src" ]; then
            say "reusing the $flavour host in $prefix"
            printf '%s\n' "$prefix/bin/php-config"
            return
        fi
    fi

    lock_dir "$CACHE"
    need_tools gcc=gcc g++=g++ make=make autoconf=autoconf pkg-config=pkg-config xz=xz-utils
    # shellcheck disable=SC2046
    local pkgs; pkgs=$(flavour_packages "$flavour")
    # shellcheck disable=SC2086
    [ -z "$pkgs" ] || apt_install $pkgs
    src=$(fetch_source)
    key="source=$src"$'\n'"options=${COMMON_OPTS[*]} $extra"
    # Another run may have finished it while we waited for the lock.
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && [ -x "$prefix/bin/php-config" ]; then
        printf '%s\n' "$prefix/bin/php-config"
        return
    fi

    # shellcheck disable=SC2206
    opts=(--prefix="$prefix" "${COMMON_OPTS[@]}" $extra)
    jobs=$(nproc 2>/dev/null || echo 2)
    start=$(now)
    say "building the $flavour PHP host ($(basename "$src"), about 5 minutes); logs in $logs"
    rm -rf "$bdir" "$prefix" "$stamp"
    mkdir -p "$bdir" "$logs"
    # Out-of-tree build: the unpacked source stays pristine and is shared by
    # all flavours.
    (cd "$bdir" && "$src/configure" "${opts[@]}") </dev/null >"$logs/$flavour-configure.log" 2>&1 || {
        show_tail "$logs/$flavour-configure.log"
        die "configure of the $flavour host failed (log: $logs/$flavour-configure.log)"
    }
    make -C "$bdir" -j"$jobs" </dev/null >"$logs/$flavour-make.log" 2>&1 || {
        show_tail "$logs/$flavour-make.log"
        die "make of the $flavour host failed (log: $logs/$flavour-make.log)"
    }
    flavour_install "$flavour" "$bdir" "$prefix" </dev/null >"$logs/$flavour-install.log" 2>&1 || {
        show_tail "$logs/$flavour-install.log"
        die "make install of the $flavour host failed (log: $logs/$flavour-install.log)"
    }
    [ -x "$prefix/bin/php" ] && [ -x "$prefix/bin/php-config" ] ||
        die "the $flavour host was installed but $prefix/bin/php or php-config is missing"
    check_zts "$prefix/bin/php-config" || die "the $flavour host came out non-thread-safe"
    printf '%s\n' "$key" >"$stamp"
    say "built the $flavour host in $(( $(now) - start ))s: $("$prefix/bin/php" -n -v | head -n1)"
    printf '%s\n' "$prefix/bin/php-config"
}

# --- main --------------------------------------------------------------------

case ${1:-debug} in
    -h|--help) usage ;;
    --php-config) [ $# -eq 2 ] || usage; use_existing "$2" ;;
    --php-config=*) [ $# -eq 1 ] || usage; use_existing "${1#--php-config=}" ;;
    *) [ $# -le 1 ] || usage; build_flavour "${1:-debug}" ;;
esac
