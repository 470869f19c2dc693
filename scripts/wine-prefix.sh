#!/bin/sh
# Creates a private Wine prefix once: headless dialogs, no Mono or Gecko installers.
#   wine-prefix.sh DIR [win32|win64]   (win32 unless told)
arch="${2:-win32}"
mkdir -p "$1"
# Wine takes only an absolute prefix path: a relative one fails every step below.
prefix=$(cd "$1" && pwd)
[ -f "$prefix/.nalo-ready" ] && exit 0
(
  flock 9
  [ -f "$prefix/.nalo-ready" ] && exit 0
  export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winegstreamer="
  wineboot -i >/dev/null 2>&1
  # Wine's null graphics driver lets dialogs and controls work with no X server.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # A crashing test program fails at once: the debugger Wine would start waits for a user.
  aedebug() {
    key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    wine reg add "$key" /v Auto /d 1 /f "$@" >/dev/null 2>&1
    wine reg add "$key" /v Debugger /d 'cmd /c exit 1' /f "$@" >/dev/null 2>&1
  }
  # A 64-bit prefix has the key in both registry views, one for 64-bit and one for 32-bit
  # programs; a plain "wine reg" there writes only the 32-bit one.
  if [ "$arch" = win64 ]; then
    aedebug /reg:64
    aedebug /reg:32
  else
    aedebug
  fi
  wineserver -w
  touch "$prefix/.nalo-ready"
) 9>"$prefix.lock"
