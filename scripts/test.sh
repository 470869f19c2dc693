#!/usr/bin/env bash
# The test command: installs what is missing, builds every configuration, runs every test.
# The configurations are the presets of CMakePresets.json; NALO_JOBS bounds the parallel jobs.
#   deps     libsndfile with FLAC, Vorbis and Opus cross-built for both mingw-w64 targets, once
#   native   g++, warnings as errors, unit tests and benchmarks (decoder and encoder)
#   sanitize clang with ASan+UBSan (halting on the first report), the same tests, then the fuzz runs
#            (the sound core, both block decoders, the tool's info and decode of any file)
#   cross    mingw-w64 i686, in a 32-bit Wine prefix: the same tests plus the module's tests
#   cross64  mingw-w64 x86_64, in a 64-bit Wine prefix: the same again
#   then both modules side by side in one 64-bit prefix, and the release zip installed and
#   played in a fresh one
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${NALO_JOBS:-$(nproc)}
fuzz_seconds=${NALO_FUZZ_SECONDS:-60}

bash scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

# Waits (up to 30 s) until the desktop process of the prefix runs, so that no test program
# is the one that starts it and passes its output on to it.
wait_for_desktop() {
  local prefix=$1 pid
  for _ in $(seq 1 60); do
    for pid in $(pgrep -f 'explorer.exe' || true); do
      if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then
        sleep 1
        return 0
      fi
    done
    sleep 0.5
  done
  echo "the desktop of $prefix did not start; going on" >&2
}

# Each configuration is a preset of CMakePresets.json, built in build/NAME.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

step "native build (g++)"
build native

step "sanitizer build (clang, ASan+UBSan)"
build sanitize

# Builds one cross configuration in build/NAME and readies its Wine prefix.
cross_build() {
  local name=$1 arch=$2 winearch=$3
  step "cross build (mingw-w64 $arch, in build/$name)"
  build "$name"
  scripts/wine-prefix.sh "$root/build/$name/wineprefix" "$winearch"
}

# Runs one cross configuration's tests under Wine, in its own prefix.
cross_test() {
  local name=$1
  step "tests under Wine (build/$name)"
  # One wineserver for the whole run: each test program then starts in a fraction of a second.
  WINEPREFIX="$root/build/$name/wineprefix" wineserver -p 60
  # The first program of a server session starts Wine's own services, which inherit its output
  # and outlive it; started here, they do not keep a test's output pipe open until its timeout.
  "$root/build/$name/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
  # Wine's desktop process ends when no program uses it and is started again by the next
  # program that opens a window, inheriting that program's output, which it then holds open
  # long after the test passed. A window kept open for the whole run keeps it alive.
  "$root/build/$name/wine-run.sh" notepad </dev/null >/dev/null 2>&1 &
  wait_for_desktop "$root/build/$name/wineprefix"
  ctest --preset "$name" -j "$jobs" || status=1
  WINEPREFIX="$root/build/$name/wineprefix" wineserver -k 2>/dev/null || true
}

step "libsndfile and its codecs for both cross builds (in build/deps-*)"
scripts/cross-deps.sh

cross_build cross i686 win32
cross_build cross64 x86_64 win64

status=0
step "native tests"
ctest --preset native -j "$jobs" || status=1

step "sanitizer tests"
ctest --preset sanitize -j "$jobs" || status=1

cross_test cross
cross_test cross64

step "both modules in one 64-bit prefix"
scripts/test-both-modules.sh build/cross build/cross64 build/native || status=1

step "the release: built, installed and played in a fresh 64-bit prefix"
scripts/test-release.sh build/cross build/cross64 build/native || status=1

for fuzzer in fuzz_sound fuzz_adpcm_paths fuzz_parallel_decode fuzz_tool_input; do
  [ -x "build/sanitize/fuzz/$fuzzer" ] || continue
  step "fuzzing ($fuzzer) for ${fuzz_seconds}s"
  corpus=$(mktemp -d)
  cp fuzz/corpus/* "$corpus"/
  "build/sanitize/fuzz/$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 25 || status=1
  rm -rf "$corpus"
done

if [ -x build/native/bench/decode_bench ]; then
  step "decoder benchmark"
  build/native/bench/decode_bench --benchmark_min_time=0.2 || status=1
fi

if [ -x build/native/bench/encode_bench ]; then
  step "encoder benchmark"
  build/native/bench/encode_bench --seconds 2 --rounds 2 || status=1
fi

exit $status
