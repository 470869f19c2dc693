#!/usr/bin/env bash
# The release as a Windows user meets it: the release command's zip unpacked into
# C:\Program Files\ of a fresh 64-bit prefix, install.cmd run through cmd /c, one SeWave and one
# BGMStream file played with RenderFile in a 32-bit and in a 64-bit graph and read through
# each architecture's Media Foundation source reader, the Media Foundation, shell and player
# entries found in both registry views,
# each architecture's installed nalodec.exe run once against the native tool, `nalodec` found
# from C:\ through the machine PATH (a long one, kept whole, our folder in it once), uninstall.cmd run
# (PATH as it was),
# and no class, filter-mapper, check-byte, extension, Media Foundation, shell or player key of
# ours left in either registry view.
# Then the scripts again from a folder whose name holds &, (x86), ! and letters beyond ASCII,
# a second uninstall finding nothing to remove, and a zip unpacked only in part refused.
#   scripts/test-release.sh CROSS32-BUILD CROSS64-BUILD NATIVE-BUILD   (NALO_RELEASE_ZIP: that zip)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$PWD/build/release-check
source scripts/wine-env.sh
take_builds "$@"

# NALO_RELEASE_ZIP: check that zip instead of making one.
if [ -n "${NALO_RELEASE_ZIP:-}" ]; then
  zip=$NALO_RELEASE_ZIP
else
  scripts/release.sh >"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
  zip=$(ls build/release/nalocodec-*-windows.zip)
fi
echo "release: $zip"
expected_files=$'LICENSE.txt\nREADME.txt\nSHA256SUMS\nTHIRD-PARTY-NOTICES.txt\ninstall.cmd\nuninstall.cmd\nx64/nalocodec.ax\nx64/nalodec.exe\nx64/nalopath.exe\nx86/nalocodec.ax\nx86/nalodec.exe\nx86/nalopath.exe'
listed() { unzip -Z1 "$zip" | LC_ALL=C sort; }
check "the zip holds the modules, the tools, nalopath.exe, README.txt, the licences, the two scripts and SHA256SUMS" \
  eval '[ "$(listed)" = "$expected_files" ]'
# No line whose last character before the LF is anything but CR.
crlf_only() { ! unzip -p "$zip" "$1" | grep -q $'[^\r]$'; }
for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt install.cmd uninstall.cmd; do
  check "$text has CRLF line ends" crlf_only "$text"
done
# Every library linked into nalodec.exe has its licence there, libsndfile with its sources.
# Read whole first: grep -q ending early would fail the pipe.
notices=$(unzip -p "$zip" THIRD-PARTY-NOTICES.txt | tr -d '\r')
notices_name() { grep -q -- "$1" <<<"$notices"; }
for text in "^libsndfile$" "^FLAC$" "^Ogg$" "^Vorbis$" "^Opus$" "^CLI11$" "GNU LESSER GENERAL PUBLIC LICENSE" \
            "apt-get source libsndfile=$(awk '$1 == "libsndfile" { print $2 }' build/deps-x86_64/sources.stamp)"; do
  check "THIRD-PARTY-NOTICES.txt holds '$text'" notices_name "$text"
done
readme=$(unzip -p "$zip" README.txt | tr -d '\r')
readme_names() { grep -q -- "$1" <<<"$readme"; }
check "README.txt names LICENSE.txt and THIRD-PARTY-NOTICES.txt" \
  eval 'readme_names LICENSE.txt && readme_names THIRD-PARTY-NOTICES.txt'

wine_env "$work" win64
folder="$WINEPREFIX/drive_c/Program Files/nalocodec"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
check "SHA256SUMS matches the unpacked files" eval '(cd "$folder" && sha256sum --quiet -c SHA256SUMS)'

mkdir -p "$work"
"$native/tools/nalosynth" "$work/tune.wav" 1 22050 >/dev/null
"$native/tools/nalodec" encode "$work/tune.wav" -o "$work/tune.sew" --kind sewave -y >/dev/null
"$native/tools/nalodec" encode "$work/tune.wav" -o "$work/tune.bgm" --kind bgmstream -y >/dev/null

script_runs() {
  local log="$work/$1.log"
  under_wine 120 wine cmd /c "C:\\Program Files\\nalocodec\\$1" /nopause </dev/null | tr -d '\r' >"$log"
  sed 's/^/      /' "$log"
  [ "$(grep -c '^OK .* module ' "$log")" = 2 ] && ! grep -q '^FAILED' "$log"
}

# ---- PATH: a machine PATH longer than 1,024 and 2,048 characters (where setx would cut it),
# with spaced entries, is kept whole; install.cmd adds our x64 folder to it once and
# uninstall.cmd takes exactly that out again.
env_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
# The machine Path as stored, and only while it keeps its type REG_EXPAND_SZ ("hex(2)" in an
# export). Read from reg's export, in UTF-16: reg query prints it in the console's code page,
# letters beyond it replaced.
machine_path() {
  local file="$work/environment.reg"
  rm -f "$file"
  wine reg export "$env_key" "$(winpath "$file")" /y </dev/null >/dev/null 2>&1 || return 1
  python3 - "$file" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-16").read().replace("\\\n", "").replace(" ", "")
for line in text.splitlines():
    if line.lower().startswith('"path"=hex(2):'):
        data = bytes.fromhex(line.split(":", 1)[1].replace(",", ""))
        sys.stdout.write(data.decode("utf-16-le").rstrip("\0"))
PY
}
long_path="$(machine_path);C:\Some Tool\bin"
for i in $(seq 10 69); do long_path+=";C:\Program Files\Vendor $i\Tool $i\bin"; done
wine reg add "$env_key" /v Path /t REG_EXPAND_SZ /d "$long_path" /f </dev/null >/dev/null
check "the machine PATH before install is the long one set up (${#long_path} characters)" \
  eval '[ "$(machine_path)" = "$long_path" ] && [ "${#long_path}" -gt 2048 ]'
# A Command Prompt opened after install (on Windows, after the next login) takes PATH from the
# registry. Wine builds a process's environment from it too, but cuts the value near 1,024
# characters; WINEPATH, which it puts before that, takes the machine Path as stored whole (its
# variables unexpanded), so that cmd, started in C:\, finds nalodec only through it.
tool_found_from_c() {
  local said path
  path=$(machine_path) || return 1
  said=$(cd "$WINEPREFIX/drive_c" && WINEPATH=$path under_wine 60 wine cmd /c nalodec --version </dev/null 2>/dev/null |
         tr -d '\r')
  [ "$said" = "$("$native/tools/nalodec" --version)" ]
}
check "before install, a Command Prompt in C:\\ does not find nalodec" eval '! tool_found_from_c'

check "install.cmd registers both modules" script_runs install.cmd
ours_in_path='C:\Program Files\nalocodec\x64'
check "install.cmd says it added the x64 folder to PATH" \
  grep -qF "OK      folder added to PATH: \"$ours_in_path\"" "$work/install.cmd.log"
check "the machine PATH is the long one with the x64 folder appended, still REG_EXPAND_SZ" \
  eval '[ "$(machine_path)" = "$long_path;$ours_in_path" ]'
check "a fresh Command Prompt in C:\\ runs the installed nalodec --version" tool_found_from_c
# The Environment key is not redirected: the 32-bit program sees the entry the 64-bit one wrote.
check "x86\\nalopath.exe on 64-bit Windows finds the x64 folder in PATH already" \
  eval 'under_wine 60 wine "C:\\Program Files\\nalocodec\\x86\\nalopath.exe" add "$ours_in_path" </dev/null |
        tr -d "\r" | grep -qF "OK      folder already in PATH, nothing to add"'
check "install.cmd run again registers both modules" script_runs install.cmd
check "and says the folder is in PATH already" grep -qF "folder already in PATH, nothing to add" "$work/install.cmd.log"
check "the machine PATH holds the x64 folder once" eval '[ "$(machine_path)" = "$long_path;$ours_in_path" ]'

# Each view names our Media Foundation handler and the shell's property handler.
handler='{54E37C40-304E-4602-A1C6-260330F45C78}'
property_handler='{8C2E60D1-8617-4F82-80DF-27C374C92A54}'
registered_in() {
  local view=$1 ext
  for ext in .sew .bgm; do
    wine reg query "HKLM\SOFTWARE\Microsoft\Windows Media Foundation\ByteStreamHandlers\\$ext" /v "$handler" "$view" \
      >/dev/null 2>&1 || return 1
    wine reg query "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PropertySystem\PropertyHandlers\\$ext" "$view" \
      2>/dev/null | grep -qi "$property_handler" || return 1
    wine reg query "HKLM\SOFTWARE\Microsoft\Multimedia\WMPlayer\Extensions\\$ext" /v Runtime "$view" \
      >/dev/null 2>&1 || return 1
  done
}
for view in /reg:64 /reg:32; do
  check "$view holds the Media Foundation, shell and player entries" registered_in "$view"
done

# RenderFile in each architecture's graph loads that architecture's installed module.
plays_installed() {
  local arch=$1 file=$2 loaded
  loaded=$(under_wine 120 wine "${build[$arch]}/tests/release/renderplay.exe" "$file" | tr -d '\r' |
           sed -n 's/^module: //p')
  [ "${loaded,,}" = "c:\\program files\\nalocodec\\$arch\\nalocodec.ax" ]
}
for arch in x86 x64; do
  for file in tune.sew tune.bgm; do
    check "$arch graph plays $file through the installed $arch module" plays_installed "$arch" "$work/$file"
  done
done

# The source reader in each architecture finds the installed module's Media Foundation source.
reads_installed() {
  local arch=$1 file=$2 loaded
  loaded=$(under_wine 120 wine "${build[$arch]}/tests/release/readerplay.exe" "$file" | tr -d '\r' |
           sed -n 's/^module: //p')
  [ "${loaded,,}" = "c:\\program files\\nalocodec\\$arch\\nalocodec.ax" ]
}
for arch in x86 x64; do
  for file in tune.sew tune.bgm; do
    check "$arch source reader reads $file through the installed $arch module" reads_installed "$arch" "$work/$file"
  done
done

# The installed tool decodes as the native one does, byte for byte.
"$native/tools/nalodec" decode "$work/tune.bgm" -o "$work/tune-native.wav" -y >/dev/null 2>&1
tool_decodes() {
  local arch=$1 out="$work/tune-$1.wav"
  rm -f "$out"
  under_wine 120 wine "C:\\Program Files\\nalocodec\\$arch\\nalodec.exe" decode "$(winpath "$work/tune.bgm")" \
    -o "$(winpath "$out")" </dev/null >/dev/null &&
    cmp -s "$out" "$work/tune-native.wav"
}
for arch in x86 x64; do
  check "the installed $arch nalodec.exe decodes as the native tool" tool_decodes "$arch"
done

check "uninstall.cmd unregisters both modules" script_runs uninstall.cmd
check "uninstall.cmd says it removed the x64 folder from PATH" \
  grep -qF "OK      folder removed from PATH: \"$ours_in_path\"" "$work/uninstall.cmd.log"
check "the machine PATH is again exactly the one before install" eval '[ "$(machine_path)" = "$long_path" ]'
check "after uninstall, a Command Prompt in C:\\ does not find nalodec" eval '! tool_found_from_c'
ours=('HKCR\CLSID\{A1E68BC8-7267-492E-9224-4521F5D08F4C}'
      'HKCR\CLSID\{92DAC558-8B8A-44BF-A518-FEF30F5ABF0B}'
      'HKCR\CLSID\{083863F1-70DE-11D0-BD40-00A0C911CE86}\Instance\{A1E68BC8-7267-492E-9224-4521F5D08F4C}'
      'HKCR\Media Type\{E436EB83-524F-11CE-9F53-0020AF0BA770}\{7449413B-D1D9-4C93-A562-F3B40038A836}'
      'HKCR\Media Type\Extensions\.sew'
      'HKCR\Media Type\Extensions\.bgm'
      "HKCR\CLSID\\$handler"
      "HKCR\CLSID\\$property_handler"
      'HKLM\SOFTWARE\Microsoft\Windows Media Foundation\ByteStreamHandlers\.sew'
      'HKLM\SOFTWARE\Microsoft\Windows Media Foundation\ByteStreamHandlers\.bgm'
      'HKLM\SOFTWARE\Microsoft\Windows Media Foundation\ByteStreamHandlers\audio/x-sewave'
      'HKLM\SOFTWARE\Microsoft\Windows Media Foundation\ByteStreamHandlers\audio/x-bgmstream'
      'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PropertySystem\PropertyHandlers\.sew'
      'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PropertySystem\PropertyHandlers\.bgm'
      'HKLM\SOFTWARE\Microsoft\Multimedia\WMPlayer\Extensions\.sew'
      'HKLM\SOFTWARE\Microsoft\Multimedia\WMPlayer\Extensions\.bgm'
      'HKLM\SOFTWARE\Microsoft\Multimedia\WMPlayer\MIME Types\audio/x-sewave'
      'HKLM\SOFTWARE\Microsoft\Multimedia\WMPlayer\MIME Types\audio/x-bgmstream'
      'HKCR\SystemFileAssociations\.sew'
      'HKCR\SystemFileAssociations\.bgm'
      'HKCR\.sew'
      'HKCR\.bgm'
      'HKCR\MIME\Database\Content Type\audio/x-sewave'
      'HKCR\MIME\Database\Content Type\audio/x-bgmstream'
      'HKCU\Software\NaloCodec')
for view in /reg:64 /reg:32; do
  for key in "${ours[@]}"; do
    check "gone from $view: $key" eval '! wine reg query "$key" $view >/dev/null 2>&1'
  done
done

# ---- the scripts from a folder named as users name them
# No % in it: Wine's cmd expands a % in the value of %~dp0 again (Windows' cmd does not), so
# there no script could find its own folder by that name.
odd_name='Nalo & Co (x86) sure! Ünïcødé'
odd_folder="$WINEPREFIX/drive_c/Program Files (x86)/$odd_name"
# The scripts' output comes in the console's code page: what they print of the name, ASCII
# (and grep -a reads their logs as text).
odd_shown="C:\\Program Files (x86)\\${odd_name%% Ü*} "
mkdir -p "$odd_folder"
unzip -q "$zip" -d "$odd_folder"
# odd_runs SCRIPT COUNT TEXT: the script ran without a FAILED line and with COUNT "OK" lines
# holding TEXT (a fixed string); run from a Command Prompt in the folder, as a user types it.
odd_runs() {
  local log="$work/odd-$1.log"
  (cd "$odd_folder" && under_wine 120 wine cmd /c "$1" /nopause </dev/null) | tr -d '\r' >"$log"
  sed 's/^/      /' "$log"
  ! grep -aq '^FAILED' "$log" && [ "$(grep -a '^OK ' "$log" | grep -acF -- "$3")" = "$2" ]
}
said() { grep -aqF -- "$2" "$work/odd-$1.log"; }
# Three lines name the folder: the two modules and the tool's folder added to PATH.
check "install.cmd from '$odd_name' registers both modules and adds its x64 folder to PATH" \
  odd_runs install.cmd 3 "\"$odd_shown"
check "the machine PATH is the long one with that x64 folder appended" \
  eval '[ "$(machine_path)" = "$long_path;C:\\Program Files (x86)\\$odd_name\\x64" ]'
check "a fresh Command Prompt in C:\\ runs nalodec from the x64 folder there" tool_found_from_c
whole_in_quotes() {
  grep -aF "OK      64-bit module registered: \"$odd_shown" "$work/odd-install.cmd.log" | grep -aqF 'x64\nalocodec.ax"'
}
check "its lines name the module's path whole, in quotes" whole_in_quotes
check "x64 graph plays tune.sew through the module installed there" \
  eval 'loaded=$(under_wine 120 wine "${build[x64]}/tests/release/renderplay.exe" "$work/tune.sew" | tr -d "\r" |
                 sed -n "s/^module: //p"); [[ "$loaded" == *"\\x64\\nalocodec.ax" && "$loaded" == *"(x86)\\Nalo & Co"* ]]'
check "uninstall.cmd unregisters both modules" odd_runs uninstall.cmd 2 "module unregistered"
check "and takes that folder out of PATH, leaving the PATH of before" \
  eval 'said uninstall.cmd "OK      folder removed from PATH: \"$odd_shown" && [ "$(machine_path)" = "$long_path" ]'
check "a second uninstall.cmd says neither module was registered" \
  eval 'odd_runs uninstall.cmd 2 "was not registered" && said uninstall.cmd "64-bit module was not registered"'
check "and that the folder was not in PATH, leaving PATH as it is" \
  eval 'said uninstall.cmd "folder was not in PATH, nothing to remove" && [ "$(machine_path)" = "$long_path" ]'
# partly_unpacked FILE: with FILE (x64\...) gone, install.cmd names it and changes nothing.
partly_unpacked() {
  local log="$work/odd-partial.log" path_before
  path_before=$(machine_path)
  (cd "$odd_folder" && under_wine 60 wine cmd /c install.cmd /nopause </dev/null) | tr -d '\r' >"$log"
  sed 's/^/      /' "$log"
  # awk -v would read the backslash in the name as an escape: the text goes in by the environment.
  said="$1 is missing: unpack the whole zip first" awk 'index($0, ENVIRON["said"]) == 1 { found = 1 }
    END { exit !found }' "$log" && ! grep -aq '^OK ' "$log" &&
    ! wine reg query "HKCR\\CLSID\\{A1E68BC8-7267-492E-9224-4521F5D08F4C}" /reg:32 </dev/null >/dev/null 2>&1 &&
    [ "$(machine_path)" = "$path_before" ]
}
rm "$odd_folder/x64/nalocodec.ax"
check "install.cmd from a zip unpacked in part says what is missing and registers nothing" \
  partly_unpacked 'x64\nalocodec.ax'
unzip -qo "$zip" x64/nalocodec.ax -d "$odd_folder"
rm "$odd_folder/x64/nalopath.exe"
check "install.cmd without x64\\nalopath.exe says so and registers nothing, PATH untouched" \
  partly_unpacked 'x64\nalopath.exe'

checks_passed "release"
