#!/usr/bin/env bash
# Time the creation and close of brenvix runtimes (bench/create_close.php)
# on the release host, with the module built from clean against it:
#
#   scripts/bench-lifecycle.sh [COUNT]      (default 1000)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case ${1:-} in
    -h|--help) sed -n '2,5s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac

PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" release | tail -n1)
PHP=$("$PHP_CONFIG" --php-binary)
SO=$("$BRENVIX_ROOT/scripts/build.sh" release | tail -n1)
say "$("$PHP" -n -v | head -n1)"
exec "$PHP" -n -d "extension=$SO" "$BRENVIX_ROOT/bench/create_close.php" "${1:-1000}"
