#!/usr/bin/env bash
# Installs every Debian package the builds and tests need, and the further ones named as
# arguments (a benchmark's); quick when all are present.
set -euo pipefail

need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev
          libbenchmark-dev libsndfile1-dev libflac-dev libvorbis-dev flac vorbis-tools g++-mingw-w64-i686 wine wine32:i386 wine64
          xvfb xauth imagemagick fonts-wine fonts-ipafont-gothic g++-mingw-w64-x86-64 zip unzip
          libcli11-dev nlohmann-json3-dev
          dpkg-dev xz-utils clang-format clang-tidy python3
          pkg-config libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
          gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps
          shared-mime-info lintian "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "$need_i386" = 1 ] || [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  [ "$need_i386" = 1 ] && dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
