#!/usr/bin/env bash
# Every package set of tools/install-deps.sh resolves, with all it depends on, in each
# Debian release the project is built on, as apt-get would install it on a machine of that
# release: a name that one release lacks, or cannot install, fails here rather than in a
# newcomer's first install.
#   package_names_test.sh [CACHE_DIR]
# The releases' package lists come from the machine's own Debian archive, through a
# private apt configuration per release kept in CACHE_DIR (build/package-lists by
# default); they are fetched on the first run and again once they are a day old.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$root/build/package-lists}
source "$root/tools/private-apt.sh"

releases=(bookworm trixie)
sets=(play test deb windows wine desktop arm64 web browsers)
arch=$(dpkg --print-architecture)

# apt keeps its parsed package cache between runs here (the machine's own configuration
# may turn it off).
cached=(-o Dir::Cache::pkgcache=pkgcache.bin -o Dir::Cache::srcpkgcache=srcpkgcache.bin)
mapfile -t packages < <("$root/tools/install-deps.sh" --list "${sets[@]}")

failed=0
for release in "${releases[@]}"; do
  dir=$cache/$release
  private_apt_setup "$dir" deb "$arch" "$release"
  if [ -z "$(find "$dir/lists" -maxdepth 1 -name '*_Packages*' -mmin -1440 -print -quit)" ]; then
    apt-get "${private_apt[@]}" update
  fi
  # Every set at once onto an empty system, as make test installs them, resolved but not
  # downloaded: every name, and everything it depends on, must be found in that release.
  if ! errors=$(apt-get "${private_apt[@]}" "${cached[@]}" --print-uris install -y \
    --no-install-recommends "${packages[@]}" 2>&1 >/dev/null); then
    echo "package_names_test: the package sets do not install in $release:" >&2
    echo "$errors" >&2
    failed=1
  fi
done

if [ $failed -ne 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "package_names_test: every set installs in ${releases[*]}"
