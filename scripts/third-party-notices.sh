#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt: the licences of every library linked into a shipped file
# (nalodec.exe links libsndfile, FLAC, Ogg, Vorbis and Opus statically, and CLI11; every
# file links the mingw-w64 runtime), taken from the Debian packages' copyright files, with
# the source versions scripts/cross-deps.sh built them from and how to relink against a
# changed libsndfile. --check says whether the committed file is what this would write.
#   scripts/third-party-notices.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=build/deps-x86_64/sources.stamp
[ -f "$stamp" ] || scripts/cross-deps.sh x86_64 >/dev/null
version_of() { awk -v p="$1" '$1 == p { print $2 }' "$stamp"; }

# Each library: its name, what it is, the Debian source package, the binary package whose
# copyright file holds its licence.
libraries=(
  "libsndfile|reading and writing audio files (nalodec.exe); LGPL-2.1 or later|libsndfile|libsndfile1"
  "FLAC|the FLAC codec (nalodec.exe); BSD-3-Clause for the library|flac|libflac12"
  "Ogg|the Ogg container (nalodec.exe); BSD-3-Clause|libogg|libogg0"
  "Vorbis|the Vorbis codec (nalodec.exe); BSD-3-Clause|libvorbis|libvorbis0a"
  "Opus|the Opus codec (nalodec.exe); BSD-3-Clause|opus|libopus0"
  "CLI11|the command-line parser, compiled into nalodec.exe; BSD-3-Clause|cli11|libcli11-dev"
  "mingw-w64 runtime|the C runtime start-up and winpthreads, in every shipped file|mingw-w64|mingw-w64-common"
)

write() {
  cat <<'HEAD'
Third-party notices
===================

nalocodec itself is under the MIT licence (LICENSE). The files it ships contain the
libraries below; each is listed with what it does, the Debian source package and version
it was built from, and its copyright and licence text as Debian records them.

The C++ and GCC support libraries linked into every file are under the GCC Runtime
Library Exception, which asks for no notice.

libsndfile: getting its sources and relinking
---------------------------------------------
nalodec.exe (x86\ and x64\) is linked statically with libsndfile, which is under the GNU
Lesser General Public License, version 2.1 or later (its full text ends this file). You
may change libsndfile and link nalodec.exe against your version:
  1. The libsndfile sources this release was built from are Debian's source package
HEAD
  echo "     libsndfile $(version_of libsndfile): \"apt-get source libsndfile=$(version_of libsndfile)\" on Debian, or"
  echo "     https://snapshot.debian.org/package/libsndfile/$(version_of libsndfile)/"
  cat <<'HEAD'
  2. The complete sources of nalocodec, which build nalodec.exe, come under the MIT
     licence with this release's source (its README.md says how to build it).
  3. Put your libsndfile sources in place of Debian's in build/deps-src/libsndfile-*/,
     delete build/deps-i686/sources.stamp and build/deps-x86_64/sources.stamp, and run
     "scripts/cross-deps.sh" and then "bash scripts/release.sh": the new nalodec.exe is
     linked against your library. Nothing in nalodec.exe prevents this, and you may
     reverse-engineer it to debug such changes.

HEAD
  local entry name what source package
  for entry in "${libraries[@]}"; do
    IFS='|' read -r name what source package <<<"$entry"
    local version
    version=$(version_of "$source")
    [ -n "$version" ] || version=$(dpkg-query -W -f='${source:Version}' "$package")
    echo "$name"
    echo "$name" | sed 's/./-/g'
    echo "What: $what."
    echo "Built from: Debian source package $source $version."
    echo "Copyright and licence, from Debian's /usr/share/doc/$package/copyright:"
    echo
    sed 's/[[:space:]]*$//' "/usr/share/doc/$package/copyright"
    echo
    echo
  done
  echo "GNU Lesser General Public License, version 2.1"
  echo "=============================================="
  echo "(from Debian's /usr/share/common-licenses/LGPL-2.1)"
  echo
  sed 's/[[:space:]]*$//' /usr/share/common-licenses/LGPL-2.1
}

if [ "${1:-}" = --check ]; then
  if ! write | cmp -s - THIRD-PARTY-NOTICES.txt; then
    echo "THIRD-PARTY-NOTICES.txt is not what scripts/third-party-notices.sh writes; run it" >&2
    exit 1
  fi
else
  write >THIRD-PARTY-NOTICES.txt
fi
