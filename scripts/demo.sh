#!/usr/bin/env bash
# The main-job command: builds nalodec, makes a looping stereo example from chords that
# the repository synthesises itself, shows its header and plays it with one loop pass; then
# plays it again through the registered nalocodec.ax in a filter graph under Wine, into a
# WAV file, and checks that both ways give the same PCM.
#   NALO_DEMO_DIR  where the builds, the Wine prefix and the files go (default build/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
demo=${NALO_DEMO_DIR:-build/demo}
nalodec="$demo/tools/nalodec"

step() { printf '\n=== %s\n' "$*"; }

step "installing what is missing"
bash scripts/install-deps.sh

step "building nalodec (native, in $demo)"
cmake -S . -B "$demo" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALO_BENCH=OFF >/dev/null
cmake --build "$demo" --target nalodec nalosynth

step "synthesising four seconds of stereo chords, one chord a second"
"$demo/tools/nalosynth" "$demo/example.wav"

step "encoding them as a SeWave file that loops back to the second chord"
"$nalodec" encode "$demo/example.wav" -o "$demo/example.sew" --loop-start 1s -y

step "nalodec info"
"$nalodec" info "$demo/example.sew"

step "decoding through the playback engine with one loop pass"
"$nalodec" decode "$demo/example.sew" -o "$demo/example-loop1.wav" --loop-count 1 -y

step "building nalocodec.ax and naloplay (cross, in $demo/cross)"
cmake -S . -B "$demo/cross" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALO_BENCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$demo/cross" --target nalocodec naloplay

demo_abs=$(cd "$demo" && pwd)
export WINEPREFIX="$demo_abs/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winegstreamer="
# The audio driver finds a null device instead of complaining about the missing card.
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$demo_abs/alsa-null.conf"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$demo_abs/alsa-null.conf"
wine_log="$demo_abs/wine.log"
# Every Wine call has a deadline; on failure the log of its messages is shown.
under_wine() {
  local limit=$1; shift
  if ! timeout --kill-after=10 "$limit" "$@" 2>>"$wine_log"; then
    echo "demo: '$*' failed or took longer than ${limit}s; its messages:" >&2
    grep -v '^ALSA lib' "$wine_log" | tail -n 20 >&2
    exit 1
  fi
}

step "registering nalocodec.ax in the demo's own Wine prefix ($demo/wineprefix)"
: >"$wine_log"
under_wine 300 scripts/wine-prefix.sh "$WINEPREFIX"
under_wine 60 wine regsvr32 /s "$demo_abs/cross/module/nalocodec.ax"
under_wine 60 wine reg add 'HKCU\Software\NaloCodec\Decoder' /v LoopCount /d 1 /f >/dev/null
echo "registered; the user's \"LoopCount\" setting is 1"

step "playing the SeWave file through the registered module in a filter graph, into WAV"
under_wine 180 wine "$demo_abs/cross/naloplay/naloplay.exe" "$demo_abs/example.sew" "$demo_abs/example-graph.wav"
# Both files are 16-bit PCM WAV with a 44-byte header: the PCM follows it.
if cmp -s <(tail -c +45 "$demo/example-graph.wav") <(tail -c +45 "$demo/example-loop1.wav"); then
  echo "the graph's PCM is byte for byte nalodec's"
else
  echo "demo: the graph's PCM differs from nalodec's decode" >&2
  exit 1
fi
under_wine 30 wineserver -w

step "done"
echo "In $demo/:"
echo "  example.wav        the synthesised piece"
echo "  example.sew        the piece as a SeWave file, loop point at 1 s"
echo "  example-loop1.wav  the SeWave file played with one loop pass (4 s + 3 s)"
echo "  example-graph.wav  the same, played by nalocodec.ax in a filter graph under Wine"
