#!/usr/bin/env bash
# Make the release package and check that it builds and passes its tests
# as a user would use it: pecl package, then phpize, configure, make and
# make test in the unpacked tarball. The last line is "N passed, N failed".
#
#   scripts/package.sh [HOST-ARGS]    the package, built and tested on that
#                                     host (debug PHP 8.4 by default)
#   scripts/package.sh --write        rewrites package.xml's file list from
#                                     the files git tracks, and stops
#
# package.xml lists every file of the package: config.m4, the sources, the
# stub, the .phpt tests and their fixtures, the documents and the example.
# A tracked file of those that it does not list, or a listed file that is
# gone, fails the run. The tarball is build/package/brenvix-<version>.tgz.
# Needs pecl (Debian's php-pear, installed when missing).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,16s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

WRITE=
HOST_ARGS=()
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        --write) WRITE=1 ;;
        *) host_arg "$@" || usage; shift $((HOST_WORDS - 1)) ;;
    esac
    shift
done

cd "$BRENVIX_ROOT"

# packaged_files: the files the package holds, one a line, sorted.
packaged_files() {
    git ls-files -- config.m4 brenvix.stub.php LICENSE CHANGELOG.md README.md \
        'docs/*.md' 'examples/*.php' 'src/*.h' 'src/*.cpp' 'tests/*.phpt' 'tests/*.inc' |
        LC_ALL=C sort
}

# role FILE: the file's PEAR role.
role() {
    case $1 in
        tests/*) echo test ;;
        LICENSE|CHANGELOG.md|README.md|docs/*|examples/*|brenvix.stub.php) echo doc ;;
        *) echo src ;;
    esac
}

# listed_files: the files package.xml lists, one a line, sorted.
listed_files() {
    sed -n 's|^ *<file name="\([^"]*\)" role="[a-z]*"/>$|\1|p' package.xml | LC_ALL=C sort
}

if [ -n "$WRITE" ]; then
    {
        sed '/<contents>/q' package.xml
        echo '  <dir name="/">'
        packaged_files | while read -r f; do
            printf '   <file name="%s" role="%s"/>\n' "$f" "$(role "$f")"
        done
        echo '  </dir>'
        sed -n '/<\/contents>/,$p' package.xml
    } >package.xml.new
    mv package.xml.new package.xml
    say "package.xml lists $(listed_files | wc -l) files"
    exit 0
fi

PASSED=0
FAILED=0
finish() {
    local status=$?
    if [ "$status" -ne 0 ] && [ "$FAILED" -eq 0 ]; then
        FAILED=1
    fi
    printf '%s passed, %s failed\n' "$PASSED" "$FAILED"
    [ "$FAILED" -eq 0 ] || exit 1
}
trap finish EXIT

missing=$(LC_ALL=C comm -3 <(packaged_files) <(listed_files))
if [ -n "$missing" ]; then
    printf '%s\n' "$missing" >&2
    die "package.xml and the tracked files differ (left: tracked, not listed; right: listed, not tracked); scripts/package.sh --write mends it"
fi

need_tools pecl=php-pear
version=$(sed -n 's|^ *<release>\([0-9][^<]*\)</release>$|\1|p' package.xml | head -n1)
module=$(sed -n 's/^#define BRENVIX_VERSION "\(.*\)"$/\1/p' src/module/module.h)
[ "$version" = "$module" ] || die "package.xml is version $version, the module $module"

use_host
OUT=$BRENVIX_ROOT/build/package
LOGS=$BRENVIX_ROOT/build/logs
rm -rf "$OUT"
mkdir -p "$OUT/stage" "$LOGS"
# pecl packs what package.xml lists, from a tree with nothing else in it
packaged_files | while read -r f; do
    install -D -m 644 "$f" "$OUT/stage/$f"
done
cp package.xml "$OUT/stage/"
(cd "$OUT/stage" && pecl package package.xml) </dev/null >"$LOGS/package.log" 2>&1 || {
    show_tail "$LOGS/package.log"
    die "pecl package failed (log: build/logs/package.log)"
}
tarball=$OUT/stage/brenvix-$version.tgz
[ -f "$tarball" ] || die "pecl package made no brenvix-$version.tgz"
mv "$tarball" "$OUT/"
say "made build/package/brenvix-$version.tgz ($(du -k "$OUT/brenvix-$version.tgz" | cut -f1) KiB)"
PASSED=$((PASSED + 1))

# As a user builds it: in the unpacked tarball, against the host.
tar -xzf "$OUT/brenvix-$version.tgz" -C "$OUT"
src=$OUT/brenvix-$version
phpize=$("$PHP_CONFIG" --prefix)/bin/phpize
(
    cd "$src"
    "$phpize"
    ./configure --with-php-config="$PHP_CONFIG" --enable-brenvix
    make -j"$(cores)"
) </dev/null >"$LOGS/package-build.log" 2>&1 || {
    show_tail "$LOGS/package-build.log"
    die "the package does not build (log: build/logs/package-build.log)"
}
PASSED=$((PASSED + 1))
say "built the package against $("$PHP_CONFIG" --version); running make test"
(cd "$src" && NO_INTERACTION=1 REPORT_EXIT_STATUS=1 make test TESTS="-j$(cores) tests") \
    </dev/null >"$LOGS/package-test.log" 2>&1 || true
summary=$(tr '\r' '\n' <"$LOGS/package-test.log" | sed -n 's/^Tests \(passed\|failed\|leaked\|warned\|borked\) *: *\([0-9]*\).*/\1 \2/p')
passed=$(awk '$1 == "passed" { print $2 }' <<<"$summary")
bad=$(awk '$1 != "passed" { n += $2 } END { print n + 0 }' <<<"$summary")
if [ -z "$passed" ]; then
    show_tail "$LOGS/package-test.log"
    die "make test of the package gave no summary (log: build/logs/package-test.log)"
fi
if [ "$bad" -gt 0 ]; then
    tr '\r' '\n' <"$LOGS/package-test.log" | grep -E '^(FAIL|LEAK|BORK|WARN)' >&2 || true
fi
say "make test of the package: $passed passed, $bad failed"
PASSED=$((PASSED + passed))
FAILED=$((FAILED + bad))
