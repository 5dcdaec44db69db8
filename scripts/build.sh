#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
jobs="${BQ_JOBS:-$(nproc)}"
cmake -S "$root" -B "$dir" -DBQ_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
