#!/usr/bin/env bash
# Run examples/example.php (or the PHP file given) with the debug host and
# the brenvix module, building whichever of the two is missing or, for the
# module, older than its sources:
#
#   scripts/example.sh [FILE.php]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case ${1:-} in
    -h|--help) sed -n '2,6s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
SCRIPT=${1:-$BRENVIX_ROOT/examples/example.php}
[ -f "$SCRIPT" ] || die "no such file: $SCRIPT"

PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" debug | tail -n1)
PHP=$("$PHP_CONFIG" --php-binary)
SO=$BRENVIX_ROOT/build/debug/modules/brenvix.so

# The module is rebuilt when any source is newer than it.
if [ ! -f "$SO" ] || [ -n "$(find "$BRENVIX_ROOT/src" "$BRENVIX_ROOT/config.m4" -newer "$SO" -print -quit)" ]; then
    SO=$("$BRENVIX_ROOT/scripts/build.sh" debug | tail -n1)
else
    say "reusing build/debug/modules/brenvix.so"
fi

exec "$PHP" -n -d "extension=$SO" "$SCRIPT"
