# Sourced by the scripts that run Windows programs in a Wine prefix of their own.
#   wine_env DIR ARCH         a fresh prefix in DIR/wineprefix (ARCH win32|win64), its server
#                             started, its log at DIR/wine.log; the server ends with the script
#   under_wine LIMIT CMD...   runs CMD with a deadline of LIMIT seconds; on failure shows the log
#   winpath PATH              the host path as Wine's drive Z: sees it
#   take_builds X86 X64 NATIVE  the three build folders: build[x86], build[x64] and native
#   check WHAT CMD...         runs CMD and says "ok" or "FAIL" with WHAT; counts the failures
#   checks_passed NAME        says how many failed; true when none did

wine_env() {
  local dir=$1 arch=$2
  rm -rf "$dir/wineprefix" "$dir/wineprefix.lock"
  mkdir -p "$dir"
  export WINEPREFIX="$dir/wineprefix" WINEARCH="$arch" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winegstreamer="
  # The audio renderer finds a null device instead of complaining about the missing card.
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$dir/alsa-null.conf"
  export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$dir/alsa-null.conf"
  wine_log="$dir/wine.log"
  : >"$wine_log"
  under_wine 300 "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" "$WINEPREFIX" "$arch"
  wineserver -p 60
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # Wine's own services start with the first program and keep its output open: start them here.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # The desktop process lives only while some program has a window, and each restart can stall
  # the next program that opens one (the audio renderer does): a window kept open holds it.
  wine notepad </dev/null >/dev/null 2>&1 &
}

under_wine() {
  local limit=$1
  shift
  if ! timeout --kill-after=10 "$limit" "$@" 2>>"$wine_log"; then
    echo "'$*' failed or took longer than ${limit}s; its messages:" >&2
    grep -v '^ALSA lib' "$wine_log" | tail -n 20 >&2
    return 1
  fi
}

winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}
checks_passed() {
  echo "$1: $failures failure(s)"
  [ "$failures" = 0 ]
}

take_builds() {
  declare -gA build=([x86]=$(realpath "$1") [x64]=$(realpath "$2"))
  native=$(realpath "$3")
}
