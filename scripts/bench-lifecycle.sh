#!/usr/bin/env bash
# Time the creation and close of brenvix runtimes (bench/create_close.php),
# with the module built from clean against the host:
#
#   scripts/bench-lifecycle.sh [HOST] [COUNT]      (default 1000 runtimes)
#
# HOST: release (the default), debug or full, optionally with --php 7.4 or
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
            if host_arg "$@"; then
                shift $((HOST_WORDS - 1))
            else
                [[ $1 =~ ^[0-9]+$ ]] || usage
                COUNT=$1
            fi
            ;;
    esac
    shift
done
default_flavour release

use_host
build_module
SO=$BUILT
say "$("$PHP" -n -v | head -n1)"
exec "$PHP" -n -d "extension=$SO" "$BRENVIX_ROOT/bench/create_close.php" "$COUNT"
