#!/usr/bin/env bash
# Build (once) and select the thread-safe PHP that brenvix is built and tested
# against. The last line of stdout is the absolute path of its php-config:
#
#   scripts/host.sh [--php X.Y | --tarball PATH] [FLAVOUR]
#   scripts/host.sh --php-config PATH    use an existing thread-safe PHP
#
# FLAVOUR is one of
#   debug     debug, thread-safe CLI (the default)
#   release   optimised, thread-safe CLI (for PHP 8, with the embed SAPI,
#             lib/libphp.so)
#   full      debug, thread-safe CLI and Apache module (lib/libphp7.so, for
#             PHP 8 lib/libphp.so, built with the machine's apxs) with the
#             usual extensions (apache is its old name)
# Every flavour has opcache, as a shared module in the extension dir.
#
# The engine is PHP 8.4 from Debian's php8.4 source package (trixie, the
# default), PHP 8.2 from Debian's php8.2 (bookworm) with --php 8.2, PHP 7.4
# from Debian's php7.4 (bullseye) with --php 7.4, or the PHP source tarball
# given with --tarball (a 7.1 one, for example). Hosts are
# installed in ${XDG_CACHE_HOME:-$HOME/.cache}/brenvix/<X.Y>-<FLAVOUR> and
# reused by later runs; a changed list of configure options rebuilds them.
# The build runs ${BRENVIX_JOBS:-<number of CPUs>} jobs.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

CACHE=$BRENVIX_CACHE
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

# debian_suite X.Y: the Debian release whose phpX.Y source package is that
# engine; fails for engines no Debian release here ships.
debian_suite() {
    case $1 in
        7.4) echo bullseye ;;
        8.2) echo bookworm ;;
        8.4) echo trixie ;;
        *) return 1 ;;
    esac
}

# debian_apt_dir X.Y: the private apt folder for that engine's suite (7.4's
# is the one earlier runs made).
debian_apt_dir() {
    case $1 in
        7.4) echo "$CACHE/apt" ;;
        *) echo "$CACHE/apt-$(debian_suite "$1")" ;;
    esac
}

usage() {
    sed -n '2,24s/^# \{0,1\}//p' "$0" >&2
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

# --- flavours and engines ----------------------------------------------------
# The configure options of a host are the common ones, the engine's and the
# flavour's. A new flavour is a case in flavour_opts plus, if it needs them,
# packages in flavour_packages.

COMMON_OPTS=(
    --disable-all
    --enable-cli
    --without-pear
    --enable-posix
    --enable-opcache
)

# zts_opts X.Y: the option that makes that engine thread-safe; 8.0 renamed it.
zts_opts() {
    case $1 in
        [0-7].*) echo --enable-maintainer-zts ;;
        *) echo --enable-zts ;;
    esac
}

# common_opts X.Y: the options every host of that engine has, in the order
# earlier hosts were stamped with; 8.0 made json part of the core.
common_opts() {
    zts_opts "$1"
    printf '%s\n' "${COMMON_OPTS[@]:0:3}"
    case $1 in [0-7].*) echo --enable-json ;; esac
    printf '%s\n' "${COMMON_OPTS[@]:3}"
}

# engine_opts X.Y: options for that engine's tree.
engine_opts() {
    case $1 in
        7.[0-3])
            # The 7.1 tree has no cgi or phpdbg to disable. Its pcre check
            # looks for the library in <dir>/<libdir>, so name the
            # multiarch directory Debian keeps it in (the options are read
            # before the library is installed, so only the directory counts).
            local multiarch
            multiarch=$(gcc -print-multiarch 2>/dev/null || true)
            echo --with-pcre-regex=/usr
            if [ -n "$multiarch" ] && [ -d "/usr/lib/$multiarch" ]; then
                echo "--with-libdir=lib/$multiarch"
            fi
            ;;
        *) echo --disable-cgi --disable-phpdbg ;;
    esac
}

# engine_cflags X.Y FLAVOUR: CFLAGS for that engine, empty for its defaults.
engine_cflags() {
    case $1 in
        # GCC 10 and later reject 7.1's duplicate tentative definitions and
        # its implicit declarations unless told otherwise.
        7.[0-3])
            case $2 in
                release) echo "-g -O2 -fcommon -Wno-implicit-function-declaration" ;;
                *) echo "-g -O1 -fcommon -Wno-implicit-function-declaration" ;;
            esac
            ;;
    esac
}

# full_exts X.Y: the extensions of the full flavour, as far as the tree has
# them; static, so that one build serves the CLI and the Apache module.
# Those of a web application: mysqli and pdo_mysql (through mysqlnd), curl,
# intl and openssl, next to the usual ones. 7.4 made hash part of the core:
# no --enable-hash from there on. The 7.1 tarball holds only the core's
# extensions (ctype, hash, json, opcache, pcntl, pcre, phar, posix,
# session, spl, standard, tokenizer): the others are not built there.
full_exts() {
    case $1 in
        7.[0-3])
            echo --enable-ctype --enable-tokenizer --enable-session --enable-pcntl \
                --enable-hash --enable-phar
            ;;
        *)
            echo --enable-mbstring --enable-ctype --enable-tokenizer --enable-filter \
                --enable-session --with-libxml --enable-dom --enable-simplexml \
                --enable-xml --enable-xmlreader --enable-xmlwriter --enable-pdo \
                --with-pdo-sqlite --with-sqlite3 --with-zlib --enable-sockets \
                --enable-pcntl --with-iconv --enable-bcmath --enable-calendar \
                --enable-exif --enable-phar \
                --with-mysqli --with-pdo-mysql --with-curl --enable-intl
            # 7.4's openssl does not build against OpenSSL 3 (it uses
            # RSA_SSLV23_PADDING, which 3.0 removed): not built there.
            case $1 in 7.*) ;; *) echo --with-openssl ;; esac
            ;;
    esac
}

flavour_opts() {
    case $2 in
        debug)   echo --enable-debug ;;
        # The embed SAPI (lib/libphp.so) for the threaded embedding test:
        # configure builds one shared SAPI at a time, so not in full.
        release) case $1 in [0-7].*) echo ;; *) echo --enable-embed ;; esac ;;
        # Debug, for its leak reports and assertions in the Apache log.
        full)    echo --enable-debug --with-apxs2=/usr/bin/apxs "$(full_exts "$1")" ;;
        *) return 1 ;;
    esac
}

# flavour_packages X.Y FLAVOUR: Debian packages the build needs.
flavour_packages() {
    local pkgs="gcc g++ make autoconf pkg-config xz-utils"
    case $1 in
        7.[0-3]) pkgs="$pkgs bison re2c libtool libpcre3-dev" ;;
    esac
    case $1-$2 in
        7.[0-3]-full) pkgs="$pkgs apache2 apache2-dev" ;;
        *-full)
            pkgs="$pkgs apache2 apache2-dev libonig-dev libxml2-dev libsqlite3-dev"
            pkgs="$pkgs zlib1g-dev libssl-dev libcurl4-openssl-dev libicu-dev"
            ;;
    esac
    echo "$pkgs"
}

# flavour_install FLAVOUR BUILD-DIR PREFIX: install the built host.
flavour_install() {
    local lib
    case $1 in
        # apxs would copy the module into the system's Apache and enable it
        # there: skip that step and keep the module in the prefix instead.
        # 8.0 dropped the major version from its name (libphp.so).
        full)
            make -C "$2" install INSTALL_IT=: || return
            for lib in libphp7.so libphp.so; do
                [ -f "$2/libs/$lib" ] || continue
                install -D -m 755 "$2/libs/$lib" "$3/lib/$lib"
                return
            done
            echo "no Apache module in $2/libs" >&2
            return 1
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

# private_apt DIR ARGS...: run apt-get with a private source list, lists and
# cache, all inside DIR in the cache dir, so the machine's apt setup is left
# as it is.
private_apt() {
    local d=$1
    shift
    apt-get \
        -o Dir::Etc::SourceList="$d/sources.list" \
        -o Dir::Etc::SourceParts="$d/sources.list.d" \
        -o Dir::State::Lists="$d/lists" \
        -o Dir::Cache="$d/cache" \
        -o Dir::Cache::pkgcache="$d/cache/pkgcache.bin" \
        -o Dir::Cache::srcpkgcache="$d/cache/srcpkgcache.bin" \
        "$@"
}

# lock_source: hold $CACHE/.source.lock (fd 8) while sources are fetched or
# unpacked; unlock_source lets it go.
lock_source() {
    mkdir -p "$CACHE"
    exec 8>"$CACHE/.source.lock"
    flock -n 8 || { say "waiting for another run unpacking sources"; flock 8; }
}
unlock_source() { exec 8>&-; }

# debian_source X.Y: download and unpack the upstream PHP tarball of Debian's
# phpX.Y source package; prints the unpacked source dir.
debian_source() {
    local want=$1 d dl=$CACHE/downloads mirror orig ver src suite srcpkg=php$1
    suite=$(debian_suite "$want") || die "--php: no Debian source package of PHP $want here (8.4, 8.2 or 7.4)"
    d=$(debian_apt_dir "$want")
    # Already unpacked by an earlier run: no network needed.
    for src in "$CACHE"/php-"$want".*/; do
        if [ -f "$src/.brenvix-unpacked" ]; then
            echo "${src%/}"
            return
        fi
    done

    lock_source
    for src in "$CACHE"/php-"$want".*/; do
        if [ -f "$src/.brenvix-unpacked" ]; then
            unlock_source
            echo "${src%/}"
            return
        fi
    done
    need_tools apt-get=apt xz=xz-utils tar=tar
    [ -f "$KEYRING" ] || apt_install debian-archive-keyring
    mirror=$(debian_mirror)
    say "getting the $srcpkg source package ($suite) from the machine's Debian archive"
    mkdir -p "$d/sources.list.d" "$d/lists/partial" "$d/cache/archives/partial" "$dl"
    printf 'deb-src [signed-by=%s] %s %s main\n' "$KEYRING" "$mirror" "$suite" >"$d/sources.list"
    private_apt "$d" update </dev/null >"$d/update.log" 2>&1 || {
        show_tail "$d/update.log" 30
        die "apt-get update of the private $suite source list failed"
    }
    (cd "$dl" && private_apt "$d" source --download-only "$srcpkg") </dev/null >"$d/source.log" 2>&1 || {
        show_tail "$d/source.log" 30
        die "apt-get source --download-only $srcpkg failed"
    }
    orig=$(ls -1 "$dl"/"${srcpkg}"_*.orig.tar.* 2>/dev/null | grep -E '\.orig\.tar\.(xz|gz|bz2)$' | sort -V | tail -n1 || true)
    [ -n "$orig" ] || die "no upstream tarball of $srcpkg in $dl"
    ver=${orig##*/${srcpkg}_}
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
    unlock_source
    echo "$src"
}

# tarball_source PATH: unpack a PHP source tarball (once per content) into
# the cache; prints the unpacked source dir. The tarball is only read.
tarball_source() {
    local tarball=$1 sum dir top
    [ -f "$tarball" ] || die "--tarball: no such file: $tarball"
    [ -r "$tarball" ] || die "--tarball: cannot read $tarball"
    sum=$(sha256sum "$tarball" | cut -c1-12)
    dir=$CACHE/tarball-$sum
    if [ ! -f "$dir/.brenvix-unpacked" ]; then
        lock_source
        if [ ! -f "$dir/.brenvix-unpacked" ]; then
            need_tools xz=xz-utils tar=tar
            say "unpacking $(basename "$tarball")"
            rm -rf "$dir"
            mkdir -p "$dir"
            tar -xf "$tarball" -C "$dir" || die "cannot unpack $tarball"
            # The tree: the one top directory holding a configure script.
            top=$(cd "$dir" && ls -d -- */configure 2>/dev/null | head -n2)
            [ "$(printf '%s\n' "$top" | grep -c .)" = 1 ] ||
                die "$tarball does not hold exactly one PHP tree with a configure script (run buildconf first?)"
            printf '%s\n' "$dir/${top%/configure}" >"$dir/.brenvix-unpacked"
        fi
        unlock_source
    fi
    cat "$dir/.brenvix-unpacked"
}

# source_version SRC: X.Y of the PHP tree in SRC, from main/php_version.h or
# else the directory name (php-X.Y.Z).
source_version() {
    local src=$1 h=$1/main/php_version.h major minor name
    if [ -f "$h" ]; then
        major=$(sed -n 's/^#define PHP_MAJOR_VERSION \([0-9]*\).*/\1/p' "$h")
        minor=$(sed -n 's/^#define PHP_MINOR_VERSION \([0-9]*\).*/\1/p' "$h")
        if [ -n "$major" ] && [ -n "$minor" ]; then
            echo "$major.$minor"
            return
        fi
    fi
    name=$(basename "$src")
    [[ $name =~ ^php-([0-9]+)\.([0-9]+)\. ]] ||
        die "cannot tell the PHP version of $src (no main/php_version.h, name not php-X.Y.Z)"
    echo "${BASH_REMATCH[1]}.${BASH_REMATCH[2]}"
}

# --- build -------------------------------------------------------------------

# check_opcache PHP_CONFIG: the host's shared opcache loads and runs.
check_opcache() {
    local php so
    php=$("$1" --php-binary)
    so=$(opcache_so "$1")
    [ "$("$php" -n -d "zend_extension=$so" -d opcache.enable_cli=1 \
        -r 'var_dump(opcache_get_status() !== false);' 2>&1)" = "bool(true)" ]
}

# build_host TARBALL FLAVOUR [X.Y]: build the host (from Debian's phpX.Y,
# the default engine's by default, when TARBALL is empty) unless an
# up-to-date one is installed.
build_host() {
    local tarball=$1 flavour=$2 php=${3:-$BRENVIX_DEFAULT_PHP} src ver name prefix bdir logs stamp key cflags start jobs pkgs
    local opts=()
    case $flavour in debug|release|full) ;; *) usage ;; esac
    if [ -n "$tarball" ]; then
        src=$(tarball_source "$tarball")
    else
        src=$(debian_source "$php")
    fi
    ver=$(source_version "$src")
    name=$ver-$flavour
    prefix=$CACHE/$name
    bdir=$CACHE/build/$name
    logs=$CACHE/logs
    stamp=$CACHE/$name.stamp
    cflags=$(engine_cflags "$ver" "$flavour")
    # shellcheck disable=SC2207
    opts=(--prefix="$prefix" $(common_opts "$ver") $(engine_opts "$ver") $(flavour_opts "$ver" "$flavour"))
    key="source=$src"$'\n'"cflags=$cflags"$'\n'"options=${opts[*]}"

    # A finished host is reused at once; another run may also finish it
    # while this one waits for the lock.
    local attempt
    for attempt in 1 2; do
        if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && [ -x "$prefix/bin/php-config" ]; then
            say "reusing the $name host in $prefix"
            printf '%s\n' "$prefix/bin/php-config"
            return
        fi
        [ "$attempt" = 1 ] && lock_dir "$CACHE/locks/$name"
    done

    pkgs=$(flavour_packages "$ver" "$flavour")
    # shellcheck disable=SC2086
    apt_install $pkgs
    jobs=${BRENVIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
    start=$(now)
    say "building the $name PHP host ($(basename "$src"), $jobs jobs); logs in $logs/$name-*.log"
    rm -rf "$bdir" "$prefix" "$stamp"
    mkdir -p "$bdir" "$logs"
    # Out-of-tree build: the unpacked source stays pristine and is shared by
    # all flavours.
    (cd "$bdir" && CFLAGS=$cflags "$src/configure" "${opts[@]}") </dev/null >"$logs/$name-configure.log" 2>&1 || {
        show_tail "$logs/$name-configure.log"
        die "configure of the $name host failed (log: $logs/$name-configure.log)"
    }
    make -C "$bdir" -j"$jobs" </dev/null >"$logs/$name-make.log" 2>&1 || {
        show_tail "$logs/$name-make.log"
        die "make of the $name host failed (log: $logs/$name-make.log)"
    }
    flavour_install "$flavour" "$bdir" "$prefix" </dev/null >"$logs/$name-install.log" 2>&1 || {
        show_tail "$logs/$name-install.log"
        die "make install of the $name host failed (log: $logs/$name-install.log)"
    }
    [ -x "$prefix/bin/php" ] && [ -x "$prefix/bin/php-config" ] ||
        die "the $name host was installed but $prefix/bin/php or php-config is missing"
    check_zts "$prefix/bin/php-config" || die "the $name host came out non-thread-safe"
    check_opcache "$prefix/bin/php-config" || die "opcache of the $name host does not load"
    # Trees whose install leaves run-tests.php out: take the tree's own.
    if [ ! -f "$prefix/lib/php/build/run-tests.php" ]; then
        [ -f "$src/run-tests.php" ] || die "neither the $name host nor $src has a run-tests.php"
        install -D -m 644 "$src/run-tests.php" "$prefix/lib/php/build/run-tests.php"
    fi
    printf '%s\n' "$key" >"$stamp"
    say "built the $name host in $(( $(now) - start ))s: $("$prefix/bin/php" -n -v | head -n1)"
    printf '%s\n' "$prefix/bin/php-config"
}

# --- main --------------------------------------------------------------------

TARBALL=
FLAVOUR=
PHP=
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --php-config) [ $# -eq 2 ] && [ -z "$TARBALL$FLAVOUR$PHP" ] || usage; use_existing "$2"; exit ;;
        --php-config=*) [ $# -eq 1 ] && [ -z "$TARBALL$FLAVOUR$PHP" ] || usage; use_existing "${1#--php-config=}"; exit ;;
        --tarball) [ $# -ge 2 ] && [ -z "$PHP" ] || usage; TARBALL=$2; shift ;;
        --tarball=*) [ -z "$PHP" ] || usage; TARBALL=${1#--tarball=} ;;
        --php) [ $# -ge 2 ] && [ -z "$TARBALL" ] || usage; PHP=$2; shift ;;
        --php=*) [ -z "$TARBALL" ] || usage; PHP=${1#--php=} ;;
        debug|release|full) [ -z "$FLAVOUR" ] || usage; FLAVOUR=$1 ;;
        apache) [ -z "$FLAVOUR" ] || usage; FLAVOUR=full ;;
        *) usage ;;
    esac
    shift
done
if [ -n "$TARBALL" ]; then
    [ "${TARBALL#/}" != "$TARBALL" ] || TARBALL=$PWD/$TARBALL
fi
case ${PHP:-$BRENVIX_DEFAULT_PHP} in
    7.4|8.2|8.4) ;;
    *) die "--php takes 8.4, 8.2 or 7.4 (Debian's source packages), not '$PHP'; other engines: --tarball" ;;
esac
build_host "$TARBALL" "${FLAVOUR:-debug}" "${PHP:-$BRENVIX_DEFAULT_PHP}"
