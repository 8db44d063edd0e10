#!/usr/bin/env bash
# Time the creation and close of brenvix runtimes (bench/create_close.php),
# with the module built from clean against the host:
#
#   scripts/bench-lifecycle.sh [HOST] [COUNT]      (default 1000 runtimes)
#
# HOST: release (the default), debug or full, optionally with --php 8.2 or
# --tarball PATH, or --php-config PATH (an existing thread-safe PHP).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n '2,8s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

HOST_ARGS=()
COUNT=1000
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage ;;
        *)
            case $(host_arg_words "$1") in
                1) HOST_ARGS+=("$1") ;;
                2) [ $# -ge 2 ] || die "$1 needs a value"; HOST_ARGS+=("$1" "$2"); shift ;;
                *) [[ $1 =~ ^[0-9]+$ ]] || usage; COUNT=$1 ;;
            esac
            ;;
    esac
    shift
done
case " ${HOST_ARGS[*]-} " in
    *" debug "*|*" release "*|*" full "*|*" --php-config"*) ;;
    *) HOST_ARGS=(release ${HOST_ARGS[@]+"${HOST_ARGS[@]}"}) ;;
esac

PHP_CONFIG=$("$BRENVIX_ROOT/scripts/host.sh" "${HOST_ARGS[@]}" | tail -n1)
PHP=$("$PHP_CONFIG" --php-binary)
SO=$("$BRENVIX_ROOT/scripts/build.sh" "${HOST_ARGS[@]}" | tail -n1)
say "$("$PHP" -n -v | head -n1)"
exec "$PHP" -n -d "extension=$SO" "$BRENVIX_ROOT/bench/create_close.php" "$COUNT"
