#!/usr/bin/env bash
# The graph benchmark: builds nalocodec.ax and graph_bench, registers the module in a Wine
# prefix of its own that keeps the system's GStreamer filters, and plays with no clock into
# a null renderer: the demo's example, an hour of stereo 44.1 kHz ADPCM through the module,
# and an hour of 16-bit PCM WAV through the system's WAVE parser. Prints the figures; the
# module it builds counts the stages of its worker (NALO_STAGE_COUNTERS), which adds a table
# of each buffer's microseconds stage by stage. From a build given by NALO_BENCH_BUILDS it
# plays the counted module built there for the tests (nalocodec_counted.ax) where there is one.
#   NALO_BENCH_DIR      where the builds, the prefix and the files go (default build/bench-graph;
#                       relative to the project, or absolute)
#   NALO_BENCH_MINUTES  length of the long runs (default 60)
#   NALO_BENCH_BUILDS   "NATIVE CROSS": take nalodec from the native build NATIVE and the module and
#                       graph_bench from the i686 build CROSS instead of building release ones
#   NALO_BENCH_CPUS     runs the Wine programs, and the server they start, on these CPUs alone
#                       (taskset -c, e.g. 3): on one CPU a round trip to the server is a plain
#                       switch, with no wake-up on another CPU, which the figures then leave out
#   NALO_JOBS           bounds the builds' parallel jobs
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${NALO_BENCH_DIR:-build/bench-graph}")
minutes=${NALO_BENCH_MINUTES:-60}
jobs=${NALO_JOBS:-$(nproc)}
read -r given_native given_cross <<<"${NALO_BENCH_BUILDS:-}"

step() { printf '\n=== %s\n' "$*"; }

step "installing what is missing"
bash scripts/install-deps.sh
# The system's WAVE parser is built on GStreamer: its 32-bit plugins are needed here only.
if ! dpkg-query -W -f='${Status}' gstreamer1.0-plugins-good:i386 2>/dev/null | grep -q 'install ok installed'; then
  if [ "$(id -u)" != 0 ]; then
    echo "bench-graph: gstreamer1.0-plugins-good:i386 is missing (run as root to install it)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends gstreamer1.0-plugins-good:i386 >/dev/null
fi

native=${given_native:-$dir/native}
cross=${given_cross:-$dir/cross}
mkdir -p "$dir"
if [ -z "$given_native" ]; then
  step "building nalodec (native, in $native)"
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALO_BENCH=OFF >/dev/null
fi
cmake --build "$native" -j "$jobs" --target nalodec nalosynth >/dev/null

step "making the demo's example (in $dir)"
"$native/tools/nalosynth" "$dir/example.wav" >/dev/null
"$native/tools/nalodec" encode "$dir/example.wav" -o "$dir/example.sew" --loop-start 1s -y >/dev/null
echo "$dir/example.sew"

if [ -z "$given_cross" ]; then
  # The cross build links the tool's libraries, built once for the target.
  step "libsndfile and its codecs for i686 (in build/deps-i686)"
  scripts/cross-deps.sh i686
  step "building nalocodec.ax and graph_bench (cross, in $cross)"
  cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALO_BENCH=ON -DNALO_STAGE_COUNTERS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" >/dev/null
fi
cmake --build "$cross" -j "$jobs" --target nalocodec graph_bench >/dev/null
cross=$(realpath "$cross")
module=$cross/module/nalocodec.ax
if [ -n "$given_cross" ] && [ -f "$cross/module/nalocodec_counted.ax" ]; then
  module=$cross/module/nalocodec_counted.ax
fi

dir_abs=$dir
# Unlike the test prefixes, this one keeps winegstreamer, which the WAVE parser lives in.
export WINEPREFIX="$dir_abs/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_log="$dir_abs/wine.log"
: >"$wine_log"
pinned=()
[ -z "${NALO_BENCH_CPUS:-}" ] || pinned=(taskset -c "$NALO_BENCH_CPUS")
under_wine() {
  local limit=$1; shift
  if ! timeout --kill-after=10 "$limit" "${pinned[@]}" "$@" 2>>"$wine_log"; then
    echo "bench-graph: '$*' failed or took longer than ${limit}s; its last messages:" >&2
    tail -n 20 "$wine_log" >&2
    exit 1
  fi
}

step "registering $(basename "$module") in the benchmark's Wine prefix ($dir/wineprefix)"
if [ ! -f "$WINEPREFIX/.nalo-bench-ready" ]; then
  under_wine 300 wineboot -i >/dev/null
  under_wine 60 wineserver -w
  touch "$WINEPREFIX/.nalo-bench-ready"
fi
under_wine 60 wine regsvr32 /s "$module"
echo "registered"

step "playing with no clock into a null renderer (the long runs write ${minutes}-minute files in $dir)"
under_wine 7200 wine "$cross/bench/graph/graph_bench.exe" --work "$dir_abs" \
  --example "$dir_abs/example.sew" --minutes "$minutes"
under_wine 60 wineserver -w
