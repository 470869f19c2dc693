#!/usr/bin/env bash
# Builds the Linux package in one command: build/deb/nalocodec_<version>_<arch>.deb with
# nalodec, the GStreamer plugin (in GStreamer's own plugin folder), the MIME types of both
# kinds and nalodec's manual page, its dependencies from dpkg-shlibdeps, then runs lintian
# on it (errors fail the script). An optimised build in build/deb/build, from scratch.
#   scripts/package-deb.sh        prints the package's path last
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${NALO_JOBS:-$(nproc)}
out=$root/build/deb
build=$out/build
stage=$out/root
version=$(sed -n 's/^project(nalocodec VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=$out/nalocodec_${version}_${arch}.deb

rm -rf "$build" "$stage" "$deb"
mkdir -p "$out"
# Quiet unless a step fails: then its output is shown.
quiet() {
  "$@" >"$out/step.log" 2>&1 || { cat "$out/step.log" >&2; exit 1; }
}
quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DNALO_WERROR=ON -DNALO_BENCH=OFF
quiet cmake --build "$build" -j "$jobs" --target nalodec gstnalocodec
DESTDIR=$stage quiet cmake --install "$build" --strip

# Debian's places for the documentation: a compressed manual page, the copyright and a
# changelog in Debian's format.
gzip -9n "$stage/usr/share/man/man1/nalodec.1"
doc=$stage/usr/share/doc/nalocodec
mkdir -p "$doc"
cp packaging/linux/copyright "$doc/copyright"
sed "s/@VERSION@/$version/" packaging/linux/changelog.in | gzip -9n >"$doc/changelog.gz"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/nalodec"

# The libraries the binaries link, as package dependencies.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir -p "$shlibs/debian"
printf 'Source: nalocodec\n\nPackage: nalocodec\nArchitecture: any\n' >"$shlibs/debian/control"
plugin=$(find "$stage" -name libgstnalocodec.so)
depends=$(cd "$shlibs" && dpkg-shlibdeps -O -e"$stage/usr/bin/nalodec" -e"$plugin" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')

mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: nalocodec
Version: $version
Architecture: $arch
Maintainer: nalocodec maintainers <maintainers@nalocodec.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: gstreamer1.0-plugins-base
Suggests: gstreamer1.0-tools
Section: sound
Priority: optional
Description: SeWave and BGMStream audio for GStreamer players, and nalodec
 Plays SeWave and BGMStream files (4-bit predictive ADPCM or raw 16-bit PCM,
 1 to 6 channels, with loop points) in every player built on GStreamer: a
 typefinder for each kind and an element, naloaudiodec, that decodebin and
 playbin pick, with seeking, a duration and looping (its loop-count and
 force-loop properties).
 .
 nalodec, the command-line tool, describes these files, decodes them to WAV
 or FLAC with the same looping, and encodes them from any audio file.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package-deb: $(du -h "$deb" | cut -f1) $(basename "$deb")" >&2
dpkg-deb --contents "$deb" >&2
# lintian: everything it says is shown; only errors fail.
lintian --fail-on error --info "$deb" 2>&1 | grep -v "running with root privileges" >&2 || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "package-deb: lintian reports errors" >&2; exit 1; }
echo "$deb"
