#!/usr/bin/env bash
# The arm64 libraries the arm64 program builds, runs and is packaged against, taken from
# Debian's own arm64 packages without adding a foreign architecture to the machine:
#   tools/arm64-sysroot.sh DIR
#   tools/arm64-sysroot.sh --etc-apt-checksum
# downloads libsdl2-2.0-0 and libstdc++6 with everything they depend on, plus libsdl2-dev
# alone (headers, the link library, its CMake config), through a private apt configuration
# kept in DIR/apt, and unpacks them into DIR/root. They come from the release the machine
# runs, as its aarch64 cross compiler does: a program built with that compiler needs the
# C and C++ runtime versions of that release. DIR/dpkg is a small dpkg database of
# those packages, for dpkg-shlibdeps to compute the package's Depends from. Done once;
# later runs find DIR/stamp and return at once. apt checks each .deb against Debian's
# signed Release file, so nothing is pinned here. The checksum of /etc/apt before the first
# fetch is kept in DIR/etc-apt.sha256, for the arm64 tests to compare with it later; the
# second form prints the current one.
set -euo pipefail

# Every file under /etc/apt, its name and contents, in one checksum.
etc_apt_checksum() {
  find /etc/apt \( -type f -o -type l \) -print0 | sort -z | xargs -0 -r sha256sum |
    sha256sum | cut -d ' ' -f 1
}

[ $# -eq 1 ] || { echo "usage: $0 DIR | --etc-apt-checksum" >&2; exit 2; }
if [ "$1" = --etc-apt-checksum ]; then
  etc_apt_checksum
  exit 0
fi
mkdir -p "$1"
dir=$(cd "$1" && pwd)
[ -f "$dir/stamp" ] && exit 0
source "$(dirname "$0")/private-apt.sh"

echo "Fetching the arm64 libraries from Debian into $dir"
rm -rf "$dir/apt" "$dir/root" "$dir/dpkg" "$dir/debs"
etc_apt_checksum >"$dir/etc-apt.sha256"
private_apt_setup "$dir/apt" deb arm64
apt-get "${private_apt[@]}" update
apt-get "${private_apt[@]}" install --download-only -y --no-install-recommends \
  libsdl2-2.0-0 libstdc++6
mkdir -p "$dir/debs"
mv "$dir"/apt/cache/archives/*.deb "$dir/debs/"
(cd "$dir/debs" && apt-get "${private_apt[@]}" download libsdl2-dev)

mkdir -p "$dir/root" "$dir/dpkg/info" "$dir/dpkg/updates"
echo 1 >"$dir/dpkg/info/format"
echo arm64 >"$dir/dpkg/arch"
: >"$dir/dpkg/status"
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
for deb in "$dir"/debs/*.deb; do
  dpkg-deb -x "$deb" "$dir/root"
  # The package, marked installed, with its files listed where they lie in the sysroot:
  # dpkg-shlibdeps finds a library there and asks which package holds that path.
  rm -rf "${control:?}"/*
  dpkg-deb -e "$deb" "$control"
  # dpkg names the files of a Multi-Arch "same" package with its architecture.
  package=$(dpkg-deb -f "$deb" Package)
  if [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ]; then
    package=$package:arm64
  fi
  sed '/^Package:/a Status: install ok installed' "$control/control" >>"$dir/dpkg/status"
  echo >>"$dir/dpkg/status"
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -e 's|^\./|/|' -e 's|/$||' |
    grep -v '^/\?$' | sed "s|^|$dir/root|" >"$dir/dpkg/info/$package.list"
  for part in symbols shlibs; do
    if [ -f "$control/$part" ]; then
      cp "$control/$part" "$dir/dpkg/info/$package.$part"
    fi
  done
done
# Debian 13's packages hold their files under /usr only: an installed system reaches them
# through its /lib link too, and the program's interpreter, which qemu-user looks up in the
# sysroot, is /lib/ld-linux-aarch64.so.1. (Debian 12's libc6 still ships a /lib of its own.)
if [ ! -e "$dir/root/lib" ]; then
  ln -s usr/lib "$dir/root/lib"
fi
if [ "$(etc_apt_checksum)" != "$(cat "$dir/etc-apt.sha256")" ] ||
  [ -n "$(dpkg --print-foreign-architectures)" ]; then
  echo "The machine's apt configuration or architectures changed during the fetch" >&2
  exit 1
fi
touch "$dir/stamp"
echo "arm64 sysroot ready: $(ls "$dir/debs" | wc -l) packages"
