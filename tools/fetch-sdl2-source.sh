#!/usr/bin/env bash
# Unpacks SDL2's source from Debian's own source package, for the builds that need SDL2 as
# a static library of their own (Windows, the browser):
#   tools/fetch-sdl2-source.sh CACHE_DIR
# leaves the source in CACHE_DIR/source. The tarball is fetched once, with a private apt
# configuration kept in CACHE_DIR, and its checksum is pinned because no Debian source
# keyring is installed to verify it. The version is Debian 12's, whichever release the
# machine runs: both programs link SDL2 statically, so nothing of the machine's own
# libraries ends up in them, and every machine builds them from the same SDL2.
set -euo pipefail

DEBIAN_VERSION=2.26.5+dfsg-1
SUITE=bookworm
TARBALL=libsdl2_2.26.5+dfsg.orig.tar.gz
SHA256=b3f2c822151804125d08db94c65852f711c2e5df2145a59da120748dc32eb9c3

[ $# -eq 1 ] || { echo "usage: $0 CACHE_DIR" >&2; exit 2; }
mkdir -p "$1/download"
cache=$(cd "$1" && pwd)
source "$(dirname "$0")/private-apt.sh"

if [ ! -f "$cache/download/$TARBALL" ]; then
  echo "Fetching SDL2 $DEBIAN_VERSION's source from Debian"
  private_apt_setup "$cache/apt" deb-src "" "$SUITE"
  apt-get "${private_apt[@]}" update
  (cd "$cache/download" && apt-get "${private_apt[@]}" source --download-only "libsdl2=$DEBIAN_VERSION")
fi
echo "$SHA256  $cache/download/$TARBALL" | sha256sum --check --quiet - || {
  echo "$TARBALL does not have the expected checksum" >&2
  rm -f "$cache/download/$TARBALL"
  exit 1
}
rm -rf "$cache/source"
mkdir -p "$cache/source"
tar -xzf "$cache/download/$TARBALL" -C "$cache/source" --strip-components=1
