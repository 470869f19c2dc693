#!/usr/bin/env bash
# The Wine inner loop in one command: readies the build's prefix, starts one wineserver for
# the run, warms it up, keeps Wine's desktop alive, runs CTest, and stops the server.
#   scripts/wine-test.sh cross|cross64 [ctest arguments]   (after the preset is built)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
name=${1:?usage: wine-test.sh cross|cross64 [ctest arguments]}
shift
case $name in
  cross) winearch=win32 ;;
  cross64) winearch=win64 ;;
  *) echo "wine-test.sh: no Wine preset '$name' (cross or cross64)" >&2; exit 2 ;;
esac
build=$root/build/$name
prefix=$build/wineprefix
[ -x "$build/wine-run.sh" ] || { echo "wine-test.sh: build $name first (cmake --preset $name)" >&2; exit 2; }

scripts/wine-prefix.sh "$prefix" "$winearch"

# Waits (up to 30 s) until the desktop process of the prefix runs, so that no test program
# is the one that starts it and passes its output on to it.
wait_for_desktop() {
  local pid
  for _ in $(seq 1 60); do
    for pid in $(pgrep -f 'explorer.exe' || true); do
      if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then
        sleep 1
        return 0
      fi
    done
    sleep 0.5
  done
  echo "the desktop of $prefix did not start; going on" >&2
}

# One wineserver for the whole run: each test program then starts in a fraction of a second.
# A server already up for this prefix (an earlier run's) serves this one too.
WINEPREFIX=$prefix wineserver -p 60 2>/dev/null || true
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || true' EXIT
# The first program of a server session starts Wine's own services, which inherit its output
# and outlive it; started here, they do not keep a test's output pipe open until its timeout.
"$build/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
# Wine's desktop process ends when no program uses it and is started again by the next
# program that opens a window, inheriting that program's output, which it then holds open
# long after the test passed. A window kept open for the whole run keeps it alive.
"$build/wine-run.sh" notepad </dev/null >/dev/null 2>&1 &
wait_for_desktop
ctest --preset "$name" "$@"
