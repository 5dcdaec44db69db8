#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DBQ_TESTS=OFF -DBQ_BENCH=OFF
exec "$root/build/app/brisquel" "$@"
