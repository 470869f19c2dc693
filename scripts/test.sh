#!/usr/bin/env bash
# The test command: installs what is missing, builds every configuration, runs every test.
# The configurations are the presets of CMakePresets.json; NALO_JOBS bounds the parallel jobs.
#   deps     libsndfile with FLAC, Vorbis and Opus cross-built for both mingw-w64 targets, once
#   native   g++, warnings as errors, unit tests and benchmarks (decoder and encoder); the
#            tree's checks (scripts/check-tree.sh: format, layers, clang-tidy); the GStreamer
#            plugin in gst-inspect/discoverer/play and the Debian package (test-gstreamer.sh)
#   sanitize clang with ASan+UBSan (halting on the first report), the same tests, then the fuzz runs
#            (the sound core, every ADPCM path against the plain decoder, the several-thread decode,
#            the tool's info and decode of any file, the GStreamer element's push path)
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

# Runs one cross configuration's tests under Wine, in its own prefix and server session.
cross_test() {
  step "tests under Wine (build/$1)"
  scripts/wine-test.sh "$1" -j "$jobs" || status=1
}

step "libsndfile and its codecs for both cross builds (in build/deps-*)"
scripts/cross-deps.sh

cross_build cross i686 win32
cross_build cross64 x86_64 win64

status=0
step "the tree's checks: format, layers and clang-tidy"
scripts/check-tree.sh || status=1

step "native tests"
ctest --preset native -j "$jobs" || status=1

step "GStreamer: the plugin in the system's tools, and the Debian package"
scripts/test-gstreamer.sh build/native || status=1

step "sanitizer tests"
ctest --preset sanitize -j "$jobs" || status=1

cross_test cross
cross_test cross64

step "both modules in one 64-bit prefix"
scripts/test-both-modules.sh build/cross build/cross64 build/native || status=1

step "the release: built, installed and played in a fresh 64-bit prefix"
scripts/test-release.sh build/cross build/cross64 build/native || status=1

# The scripts a newcomer runs, once each in a quick mode, so that none breaks unseen: the
# release command ran above; the benchmarks on a few seconds of audio, from the builds here.
step "the benchmark scripts, quick"
NALO_BENCH_DIR="$root/build/bench-decode-quick" NALO_BENCH_ROUNDS=1 NALO_BENCH_SECONDS=2 \
  NALO_BENCH_NATIVE=build/native bash bench/decode-vs-ffmpeg.sh >build/bench-decode-quick.log 2>&1 ||
  { tail -n 30 build/bench-decode-quick.log; status=1; }
NALO_BENCH_DIR=build/bench-graph-quick NALO_BENCH_MINUTES=1 NALO_BENCH_BUILDS="build/native build/cross" \
  bash scripts/bench-graph.sh >build/bench-graph-quick.log 2>&1 ||
  { tail -n 30 build/bench-graph-quick.log; status=1; }

for fuzzer in fuzz_sound fuzz_adpcm_paths fuzz_parallel_decode fuzz_tool_input fuzz_pushed_stream; do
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
