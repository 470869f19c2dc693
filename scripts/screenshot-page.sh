#!/usr/bin/env bash
# Takes the picture of the "Config" page in the system's own property frame, under Xvfb, into
# docs/config-page.png. Not part of the test command.
#   scripts/screenshot-page.sh [cross-build-dir] [output.png]
# The frame needs a real X server, so this uses a prefix of its own without the null
# graphics driver that the tests use. With Debian's fonts-wine the frame gets Wine's own
# fonts; with fonts-ipafont-gothic the dialog's Japanese face is matched by a metric twin.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build/cross}")
out=$(realpath -m "${2:-docs/config-page.png}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNALO_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
fi
cmake --build "$build" --target show_page_frame

export WINEPREFIX="$build/screenshot-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winegstreamer="
rm -rf "$WINEPREFIX"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs inside xvfb-run: prepares the prefix, opens the frame, grabs it.
set -euo pipefail
work=$1 program=$2 out=$3
wineboot -i >/dev/null 2>&1
wineserver -w
# Wine's own fonts (Tahoma, and Marlett for the caption buttons), when Debian's fonts-wine is there.
if [ -d /usr/share/wine/fonts ]; then
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
# No window manager here: Wine draws the frame's caption itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
if fc-list | grep -q IPAPGothic; then
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
fi
# A user who has asked for two extra passes.
wine reg add 'HKCU\Software\NaloCodec\Decoder' /v ForceLoop /d 0 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\NaloCodec\Decoder' /v LoopCount /d 2 /f >/dev/null 2>&1
wineserver -w

wine "$program" 10000 >"$work/frame.txt" 2>"$work/frame.err" &
shown=$!
for _ in $(seq 1 60); do
  grep -q '^frame' "$work/frame.txt" 2>/dev/null && break
  sleep 0.5
done
read -r _ x y w h < <(grep '^frame' "$work/frame.txt" | tr -d '\r') || { cat "$work/frame.err" >&2; exit 1; }
[ "$w" -gt 0 ] && [ "$h" -gt 0 ] || { echo "the frame did not appear" >&2; exit 1; }
sleep 1
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
wait "$shown"
grep -v '^$' "$work/frame.err" | grep -iv 'alsa\|gstreamer' >&2 || true
wineserver -w
INSIDE
chmod +x "$work/inside.sh"

mkdir -p "$(dirname "$out")"
timeout 180 xvfb-run -a -s "-screen 0 800x600x24" "$work/inside.sh" "$work" "$build/tests/page/show_page_frame.exe" "$out"
echo "wrote $out"
