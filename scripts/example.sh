#!/usr/bin/env bash
# Run examples/example.php (or the PHP file given) with a host and the
# brenvix module, building whichever of the two is missing or, for the
# module, older than its sources:
#
#   scripts/example.sh [HOST-ARGS] [FILE.php]
#
# HOST-ARGS are those of scripts/host.sh ([--php 7.4 | --tarball PATH]
# [debug|release|full], or --php-config PATH); the debug PHP 8.2 host by default.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

HOST_ARGS=()
SCRIPT=
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
    esac
    words=$(host_arg_words "$1")
    if [ "$words" -gt 0 ]; then
        [ $# -ge "$words" ] || usage
        HOST_ARGS+=("${@:1:$words}")
        shift "$words"
    elif [ -z "$SCRIPT" ]; then
        SCRIPT=$1
        shift
    else
        usage
    fi
done
SCRIPT=${SCRIPT:-$BRENVIX_ROOT/examples/example.php}
[ -f "$SCRIPT" ] || die "no such file: $SCRIPT"

PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" "${HOST_ARGS[@]}" | tail -n1)
PHP=$("$PHP_CONFIG" --php-binary)
NAME=$(host_name "$PHP_CONFIG" "${HOST_ARGS[@]}")
SO=$BRENVIX_ROOT/build/$NAME/modules/brenvix.so

# The module is rebuilt when any source is newer than it.
if [ ! -f "$SO" ] || [ -n "$(find "$BRENVIX_ROOT/src" "$BRENVIX_ROOT/config.m4" -newer "$SO" -print -quit)" ]; then
    SO=$("$BRENVIX_ROOT/scripts/build.sh" "${HOST_ARGS[@]}" | tail -n1)
else
    say "reusing build/$NAME/modules/brenvix.so"
fi

exec "$PHP" -n -d "extension=$SO" "$SCRIPT"
