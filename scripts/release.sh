#!/usr/bin/env bash
# The release command: builds optimised, stripped modules for 32-bit and 64-bit Windows from
# clean build directories and writes build/release/nalocodec-<version>-windows.zip with
#   x86/nalocodec.ax  x64/nalocodec.ax  README.txt  LICENSE.txt  THIRD-PARTY-NOTICES.txt
#   install.cmd  uninstall.cmd  SHA256SUMS
# and each architecture's nalodec.exe and nalopath.exe (which puts the tool's folder into the
# machine PATH for the two scripts) beside its module.
# The same sources give the same zip, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${NALO_JOBS:-$(nproc)}  # NALO_JOBS bounds the build, as in the other scripts
out=$root/build/release
stage=$out/stage

bash scripts/install-deps.sh
scripts/cross-deps.sh

rm -rf "$stage"
mkdir -p "$stage"
declare -A toolchain=([x86]=i686 [x64]=x86_64)
for arch in x86 x64; do
  dir=$root/build/release-$arch
  echo "=== building the $arch module (in build/release-$arch)"
  rm -rf "$dir"
  # Stripped by the linker: strip would write the time of day into the PE header.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALO_WERROR=ON -DNALO_BENCH=OFF \
    -DCMAKE_MODULE_LINKER_FLAGS_RELEASE=-s -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-s -Wl,--no-insert-timestamp" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-${toolchain[$arch]}.cmake" >/dev/null
  cmake --build "$dir" -j "$jobs" --target nalocodec nalodec nalopath
  mkdir -p "$stage/$arch"
  cp "$dir/module/nalocodec.ax" "$dir/tools/nalodec.exe" "$dir/installer/nalopath.exe" "$stage/$arch/"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/release-x64/CMakeCache.txt")

# Windows text files: CRLF line ends, the version filled in.
windows_text() { sed -e "s/@VERSION@/$version/g" "$@" -e 's/$/\r/'; }
windows_text packaging/windows/README.txt.in >"$stage/README.txt"
# The licences: the project's, and those of every library in the shipped files.
scripts/third-party-notices.sh --check
windows_text LICENSE >"$stage/LICENSE.txt"
windows_text THIRD-PARTY-NOTICES.txt >"$stage/THIRD-PARTY-NOTICES.txt"
windows_text packaging/windows/regsvr.cmd.in -e 's/@SCRIPT@/install.cmd/g' -e 's/@ACTION@/registering/g' \
  -e 's/@MODE@/install/g' -e 's/@PATHACTION@/add/g' \
  -e 's|@SWITCHES@|/s|g' -e 's/@PAST@/registered/g' \
  -e 's/@PURPOSE@/Registers the nalocodec.ax modules of the folder this script is in and puts its tool into PATH./' \
  -e 's/@DONE@/DirectShow players now play SeWave and BGMStream files, .sew and .bgm; nalodec works in Command Prompts opened from now on./' >"$stage/install.cmd"
windows_text packaging/windows/regsvr.cmd.in -e 's/@SCRIPT@/uninstall.cmd/g' -e 's/@ACTION@/unregistering/g' \
  -e 's/@MODE@/uninstall/g' -e 's/@PATHACTION@/remove/g' \
  -e 's|@SWITCHES@|/u /s|g' -e 's/@PAST@/unregistered/g' \
  -e 's/@PURPOSE@/Unregisters the nalocodec.ax modules of the folder this script is in, the loop settings and its tool in PATH./' \
  -e 's/@DONE@/The folder can now be deleted./' >"$stage/uninstall.cmd"

# Fixed names, order, times and modes: nothing of the build machine or the moment goes in.
cd "$stage"
files=$(find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
# shellcheck disable=SC2086
sha256sum $files >SHA256SUMS
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 946684800)
chmod 644 $files SHA256SUMS
touch -d "@$stamp" $files SHA256SUMS
zip_name=nalocodec-$version-windows.zip
rm -f "$out/$zip_name"
# shellcheck disable=SC2086
TZ=UTC zip -X -D -q "$out/$zip_name" $files SHA256SUMS
cd "$root"
echo "=== wrote build/release/$zip_name"
ls -l "build/release/$zip_name" | awk '{print "size:   " $5 " bytes"}'
echo "sha256: $(sha256sum "build/release/$zip_name" | cut -d' ' -f1)"
(cd "$stage" && ls -l x86/nalocodec.ax x64/nalocodec.ax | awk '{print "module: " $9 " " $5 " bytes"}')
