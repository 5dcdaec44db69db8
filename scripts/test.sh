#!/usr/bin/env bash
# Installs what is missing, builds the program twice (plain, and with the address
# and undefined-behaviour sanitizers) and runs every test of both builds on
# virtual X displays (Xvfb with Mesa's software OpenGL).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

plain="${BQ_BUILD_DIR:-$root/build}"
asan="${BQ_ASAN_BUILD_DIR:-$root/build-asan}"

"$root/scripts/build.sh" "$plain"
"$root/scripts/build.sh" "$asan" -DBQ_SANITIZE=ON -DBQ_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

# Mesa, FLTK and X11 keep some allocations until exit; those are not our leaks.
# The leak check does not scan thread-local storage (use_tls=0): now and then its
# stop-the-world tracer crashed at exit reading the dynamic thread-local blocks of
# the GL libraries' threads ("Tracer caught signal 11"), failing a test that had
# passed. Our own code keeps no thread-local storage in the sanitizer build.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:use_tls=0"
# Readers refuse images and files too large to allocate; a failed malloc must
# come back as null so that path is tested, not end the run.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One X display per test running at a time: windows, focus, grabs and simulated
# input of tests running side by side must never meet. ctest hands each test one
# display as a "display" resource.
jobs="${BQ_TEST_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
workdir="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

displays=()
for i in $(seq 1 "$jobs"); do
  exec {fd}<> "$workdir/fd$i"
  # -noreset: by default the server resets whenever its last client leaves and
  # refuses the clients that connect during the reset; tests connect and leave
  # one after another all the time.
  Xvfb -displayfd "$fd" -noreset -screen 0 1280x1024x24 -nolisten tcp >"$workdir/xvfb$i.log" 2>&1 &
  pids+=($!)
  number=""
  for _ in $(seq 1 100); do
    number="$(tr -dc '0-9' < "$workdir/fd$i")"
    [ -n "$number" ] && break
    sleep 0.1
  done
  exec {fd}>&-
  if [ -z "$number" ]; then echo "Xvfb did not start"; cat "$workdir/xvfb$i.log"; exit 1; fi
  displays+=("$number")
done

display_resources() {
  printf '{"version":{"major":1,"minor":0},"local":[{"display":['
  local sep="" n
  for n in "$@"; do printf '%s{"id":"%s","slots":1}' "$sep" "$n"; sep=","; done
  printf ']}]}\n'
}
export DISPLAY=":${displays[0]}"

# Each build names its display resources in display_resources.json (written by
# cmake for the environment's display); while its tests run it names ours.
run_ctest() {
  local file="$1/display_resources.json" saved
  saved="$(cat "$file")"
  display_resources "${displays[@]}" > "$file"
  local rc=0
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 900 || rc=$?
  printf '%s\n' "$saved" > "$file"
  return "$rc"
}

echo "== tests: plain build"
run_ctest "$plain"
echo "== tests: sanitizer build"
run_ctest "$asan"
