#!/usr/bin/env bash
# Installs what is missing, builds the program twice (plain, and with the address
# and undefined-behaviour sanitizers) and runs every test of both builds under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

plain="${BQ_BUILD_DIR:-$root/build}"
asan="${BQ_ASAN_BUILD_DIR:-$root/build-asan}"

"$root/scripts/build.sh" "$plain"
"$root/scripts/build.sh" "$asan" -DBQ_SANITIZE=ON -DBQ_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

# Mesa, FLTK and X11 keep some allocations until exit; those are not our leaks.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$1" --output-on-failure -j "${BQ_TEST_JOBS:-4}" --timeout 900
}

echo "== tests: plain build"
run_ctest "$plain"
echo "== tests: sanitizer build"
run_ctest "$asan"
