#!/usr/bin/env bash
# Builds libsndfile with its FLAC, Ogg Vorbis and Opus codecs for both mingw-w64 targets from
# Debian's own source packages, as static libraries with CMake package files, into
#   build/deps-i686  build/deps-x86_64
# so that the cross builds' nalodec.exe reads and writes the same formats as the native tool and
# needs no DLLs. libsndfile takes FLAC, Vorbis and Opus together or none of them; its MPEG codecs
# stay out. A prefix whose stamp names the same source versions is left as it is.
#   scripts/cross-deps.sh [ARCH...]     (default: i686 x86_64)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${NALO_JOBS:-$(nproc)}
arches=("$@")
[ "${#arches[@]}" -gt 0 ] || arches=(i686 x86_64)

# In build order, each with the options that keep its programs, tests and documents out.
# Stack protection would need libssp at every link that takes these libraries.
packages=(libogg flac opus libvorbis libsndfile)
declare -A options=(
  [libogg]="-DINSTALL_DOCS=OFF"
  [flac]="-DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF
          -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF"
  [opus]="-DOPUS_STACK_PROTECTOR=OFF -DBUILD_TESTING=OFF"
  [libvorbis]=""
  [libsndfile]="-DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_MPEG=OFF
                -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF"
)

# apt-get source needs deb-src entries; this machine's lists may have only binary ones. The
# entries added name the same archives and suites as the binary ones, in either list format.
deb_src_lists=/etc/apt/sources.list.d/nalo-deb-src
ensure_source_lists() {
  apt-cache showsrc libsndfile 2>/dev/null | grep -q '^Version:' && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "no deb-src entries for apt-get source (run as root to add $deb_src_lists.*)" >&2
    exit 1
  fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$deb_src_lists.sources" ] || [ ! -f "$f" ] ||
      awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb( |\n|$)/' "$f"
  done | sed 's/^Types:.*/Types: deb-src/' >"$deb_src_lists.sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ "$f" = "$deb_src_lists.list" ] || [ ! -f "$f" ] || sed -n 's/^deb /deb-src /p' "$f"
  done >"$deb_src_lists.list"
  apt-get update -qq
}

# The version apt-get source takes for a package: the newest of the suites.
source_version() {
  apt-get source --print-uris -qq "$1" | sed -n "s/.* $1_\(.*\)\.dsc .*/\1/p" | head -n1
}

ensure_source_lists
stamp_text=$(for p in "${packages[@]}"; do echo "$p $(source_version "$p")"; done)

src=$root/build/deps-src
fetch_sources() {
  mkdir -p "$src"
  local p v dir
  for p in "${packages[@]}"; do
    v=$(source_version "$p")
    dir=$src/$p-$v
    [ -d "$dir" ] && continue
    (cd "$src" && apt-get source -qq --download-only "$p=$v" >/dev/null 2>&1)
    rm -rf "$dir.new"
    dpkg-source -x -q "$src/${p}_${v}.dsc" "$dir.new" >/dev/null
    mv "$dir.new" "$dir"
  done
  # Opus 1.3.1's release tarball leaves out a file its CMake build includes, one that only
  # picks a default build type; ours is given on the command line.
  dir=$src/opus-$(source_version opus)
  [ -f "$dir/opus_buildtype.cmake" ] || : >"$dir/opus_buildtype.cmake"
}

build_arch() {
  local arch=$1 prefix=$root/build/deps-$1 work=$root/build/deps-work-$1 p v
  rm -rf "$prefix" "$work"
  for p in "${packages[@]}"; do
    v=$(source_version "$p")
    # Each finds the ones before it by their CMake package files in the prefix, never by the
    # find modules' searches or pkg-config, which would look at the host's libraries.
    # shellcheck disable=SC2086
    PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
    cmake -S "$src/$p-$v" -B "$work/$p" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DBUILD_SHARED_LIBS=OFF \
      ${options[$p]} >"$work.log" 2>&1 ||
      { cat "$work.log" >&2; exit 1; }
    cmake --build "$work/$p" -j "$jobs" >"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
    cmake --install "$work/$p" >/dev/null
  done
  rm -rf "$work" "$work.log"
  echo "$stamp_text" >"$prefix/sources.stamp"
}

todo=()
for arch in "${arches[@]}"; do
  if [ "$(cat "$root/build/deps-$arch/sources.stamp" 2>/dev/null)" = "$stamp_text" ]; then
    echo "build/deps-$arch: up to date"
  else
    todo+=("$arch")
  fi
done
[ "${#todo[@]}" -gt 0 ] || exit 0

fetch_sources
for arch in "${todo[@]}"; do
  start=$SECONDS
  build_arch "$arch"
  echo "build/deps-$arch: built in $((SECONDS - start)) s from" $(echo "$stamp_text" | tr '\n' ' ')
done
