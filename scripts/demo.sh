#!/usr/bin/env bash
# The main-job command: builds nalodec, makes a looping stereo example from chords that
# the repository synthesises itself, shows its header and plays it with one loop pass.
#   NALO_DEMO_DIR  where the build and the files go (default build/demo)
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
"$nalodec" encode "$demo/example.wav" -o "$demo/example.sew" --loop-start 1s

step "nalodec info"
"$nalodec" info "$demo/example.sew"

step "decoding through the playback engine with one loop pass"
"$nalodec" decode "$demo/example.sew" -o "$demo/example-loop1.wav" --loop-count 1

step "done"
echo "In $demo/:"
echo "  example.wav        the synthesised piece"
echo "  example.sew        the piece as a SeWave file, loop point at 1 s"
echo "  example-loop1.wav  the SeWave file played with one loop pass (4 s + 3 s)"
