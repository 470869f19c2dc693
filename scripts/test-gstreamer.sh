#!/usr/bin/env bash
# The GStreamer plugin as a user meets it, on an example made from synthesised chords:
# gst-inspect-1.0, gst-discoverer-1.0 and gst-play-1.0 (into a fake audio sink) with the
# build's plugin; then the Debian package (scripts/package-deb.sh) unpacked into a scratch
# root, its plugin playing the example through decodebin into the bytes its nalodec
# decodes. Nothing is installed; the registries are files of this run's own.
#   scripts/test-gstreamer.sh [NATIVE_BUILD]      (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/native}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "test-gstreamer: FAILED: $*" >&2
  status=1
}

# The example: two chords a second apart, looping from the second, as SeWave and BGMStream.
"$native/tools/nalosynth" "$scratch/piece.wav" 3 >/dev/null
"$native/tools/nalodec" encode "$scratch/piece.wav" -o "$scratch/example.sew" --loop-start 1s -y >/dev/null
"$native/tools/nalodec" encode "$scratch/piece.wav" -o "$scratch/example.bgm" --kind BGMStream -y >/dev/null

# Runs a GStreamer tool with a deadline against one plugin folder.
gst() {
  local plugins=$1 registry=$2
  shift 2
  GST_PLUGIN_PATH=$plugins GST_REGISTRY=$registry timeout 60 "$@" </dev/null
}

plugins=$PWD/$native/gstreamer-plugins
registry=$scratch/registry.bin
gst "$plugins" "$registry" gst-inspect-1.0 naloaudiodec >"$scratch/inspect.txt" 2>&1 || fail "gst-inspect-1.0 naloaudiodec"
for want in "Codec/Decoder/Audio" "primary" "loop-count" "force-loop" "audio/x-sewave" "audio/x-bgmstream"; do
  grep -q -- "$want" "$scratch/inspect.txt" || fail "gst-inspect-1.0 does not show $want"
done
echo "test-gstreamer: gst-inspect-1.0 shows the element"

for file in example.sew example.bgm; do
  gst "$plugins" "$registry" gst-discoverer-1.0 "$scratch/$file" >"$scratch/discover.txt" 2>&1 ||
    fail "gst-discoverer-1.0 $file"
  grep -q "Duration: 0:00:03" "$scratch/discover.txt" || fail "gst-discoverer-1.0 gives no 3-second duration for $file"
  grep -q "Seekable: yes" "$scratch/discover.txt" || fail "gst-discoverer-1.0 finds $file not seekable"
  grep -q "Channels: 2 (front-left, front-right)" "$scratch/discover.txt" || fail "gst-discoverer-1.0: channels of $file"
  gst "$plugins" "$registry" gst-play-1.0 --no-interactive --audiosink="fakesink sync=false" "$scratch/$file" \
    >"$scratch/play.txt" 2>&1 || fail "gst-play-1.0 $file"
  grep -q "Reached end of play list" "$scratch/play.txt" || fail "gst-play-1.0 did not play $file to its end"
  if grep -qi "error" "$scratch/play.txt"; then fail "gst-play-1.0 reports an error on $file"; fi
  echo "test-gstreamer: gst-discoverer-1.0 and gst-play-1.0 on $file"
done

# The package, unpacked: its plugin and its nalodec, and nothing of the build's.
deb=$(bash scripts/package-deb.sh 2>"$scratch/package.txt" | tail -n 1) || {
  cat "$scratch/package.txt" >&2
  fail "scripts/package-deb.sh"
}
if [ -f "$deb" ]; then
  grep -E '^(E|W):' "$scratch/package.txt" >&2 || true
  echo "test-gstreamer: $(basename "$deb"), $(du -h "$deb" | cut -f1), lintian: no errors"
  dpkg-deb -x "$deb" "$scratch/root"
  packaged=$(dirname "$(find "$scratch/root" -name libgstnalocodec.so)")
  gst "$packaged" "$scratch/registry-deb.bin" gst-inspect-1.0 naloaudiodec | grep -q "Filename *$packaged/" ||
    fail "the packaged plugin is not the one loaded"
  for file in example.sew example.bgm; do
    gst "$packaged" "$scratch/registry-deb.bin" gst-launch-1.0 -q filesrc location="$scratch/$file" ! decodebin ! \
      "audio/x-raw,format=S16LE" ! filesink location="$scratch/$file.raw" || fail "the packaged plugin on $file"
    "$scratch/root/usr/bin/nalodec" decode "$scratch/$file" -o "$scratch/$file.wav" -y >/dev/null ||
      fail "the packaged nalodec on $file"
    size=$(stat -c %s "$scratch/$file.raw")
    if [ "$size" -eq 0 ] || ! tail -c "$size" "$scratch/$file.wav" | cmp -s - "$scratch/$file.raw"; then
      fail "the packaged plugin's PCM of $file is not the packaged nalodec's"
    fi
  done
  "$scratch/root/usr/bin/nalodec" --version | grep -q "^nalodec " || fail "the packaged nalodec --version"
  echo "test-gstreamer: the packaged plugin and nalodec give the same PCM"
fi
exit $status
