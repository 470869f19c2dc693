#!/usr/bin/env bash
# Both modules side by side in one 64-bit prefix, as on 64-bit Windows: the x64 module
# registered with system32\regsvr32, the x86 one with syswow64\regsvr32. A 32-bit and a
# 64-bit graph each play the same file through their own module and both give nalodec's PCM
# byte for byte; unregistering one module leaves the other registered and playing.
#   scripts/test-both-modules.sh CROSS32-BUILD CROSS64-BUILD NATIVE-BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
work=$PWD/build/both-modules
source scripts/wine-env.sh
take_builds "$@"

declare -A regsvr32=([x64]='C:\windows\system32\regsvr32.exe' [x86]='C:\windows\syswow64\regsvr32.exe')
declare -A view=([x64]=/reg:64 [x86]=/reg:32)
filter_key='HKCR\CLSID\{A1E68BC8-7267-492E-9224-4521F5D08F4C}'
settings_key='HKCU\Software\NaloCodec\Decoder'

module() { printf '%s/module/nalocodec.ax' "${build[$1]}"; }
register() { under_wine 60 wine "${regsvr32[$1]}" /s "$(winpath "$(module "$1")")"; }
unregister() { under_wine 60 wine "${regsvr32[$1]}" /u /s "$(winpath "$(module "$1")")"; }
registered() { wine reg query "$filter_key" "${view[$1]}" >/dev/null 2>&1; }
not_registered() { ! registered "$1"; }

# The graph of that architecture plays the piece into a WAV file whose PCM (behind the
# 44-byte header) must be the expected one.
plays_as() {
  local arch=$1 expected=$2 out="$work/graph-$1.wav"
  rm -f "$out"
  under_wine 120 wine "${build[$arch]}/naloplay/naloplay.exe" "$work/piece.sew" "$out" >/dev/null &&
    cmp -s <(tail -c +45 "$out") <(tail -c +45 "$expected")
}
cannot_play() { ! wine "${build[$1]}/naloplay/naloplay.exe" "$work/piece.sew" "$work/refused.wav" >/dev/null 2>&1; }

# RenderFile, as a player does, loads the module of the graph's own architecture.
loads_own_module() {
  local loaded
  loaded=$(under_wine 120 wine "${build[$1]}/tests/release/renderplay.exe" "$work/piece.sew" | tr -d '\r' |
           sed -n 's/^module: //p')
  [ "${loaded,,}" = "$(winpath "$(module "$1")" | tr '[:upper:]' '[:lower:]')" ]
}

wine_env "$work" win64
"$native/tools/nalosynth" "$work/piece.wav" 2 22050 >/dev/null
"$native/tools/nalodec" encode "$work/piece.wav" -o "$work/piece.sew" --loop-start 1s -y >/dev/null
# No loop tags: the PCM is compared behind a plain 44-byte header.
"$native/tools/nalodec" decode "$work/piece.sew" -o "$work/expected.wav" -y --no-loop-tags >/dev/null
"$native/tools/nalodec" decode "$work/piece.sew" -o "$work/expected-loop1.wav" --loop-count 1 -y >/dev/null

check "x64 module registers with system32\\regsvr32" register x64
check "x86 module registers with syswow64\\regsvr32" register x86
for arch in x86 x64; do
  check "$arch graph plays nalodec's PCM" plays_as "$arch" "$work/expected.wav"
  check "$arch graph's RenderFile loads the $arch module" loads_own_module "$arch"
done
# One per-user settings key serves both modules.
under_wine 30 wine reg add "$settings_key" /v LoopCount /d 1 /f >/dev/null
for arch in x86 x64; do
  check "$arch graph plays the shared loop count" plays_as "$arch" "$work/expected-loop1.wav"
done

for gone in x86 x64; do
  stays=$([ "$gone" = x86 ] && echo x64 || echo x86)
  check "$gone module unregisters" unregister "$gone"
  check "$gone module is no longer registered" not_registered "$gone"
  check "$gone graph finds no decoder" cannot_play "$gone"
  check "$stays module stays registered" registered "$stays"
  # Unregistering removed the shared settings, so the other module plays without a loop pass.
  check "$stays graph still plays" plays_as "$stays" "$work/expected.wav"
  check "$gone module registers again" register "$gone"
done
check "x86 module unregisters" unregister x86
check "x64 module unregisters" unregister x64
check "neither module is registered" eval 'not_registered x86 && not_registered x64'

checks_passed "both modules"
