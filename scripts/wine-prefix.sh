#!/bin/sh
# Creates a private 32-bit Wine prefix once: headless dialogs, no Mono or Gecko installers.
prefix="$1"
[ -f "$prefix/.nalo-ready" ] && exit 0
mkdir -p "$prefix"
(
  flock 9
  [ -f "$prefix/.nalo-ready" ] && exit 0
  export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winegstreamer="
  wineboot -i >/dev/null 2>&1
  # Wine's null graphics driver lets dialogs and controls work with no X server.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # A crashing test program fails at once: the debugger Wine would start waits for a user.
  aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  wine reg add "$aedebug" /v Auto /d 1 /f >/dev/null 2>&1
  wine reg add "$aedebug" /v Debugger /d 'cmd /c exit 1' /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.nalo-ready"
) 9>"$prefix.lock"
