#!/usr/bin/env bash
# The machine's main Debian archive, as tools/private-apt.sh finds it in apt's sources:
# deb822 and one-line files, any release's suite, the security, updates and other-component
# entries passed over. Each case is a small set of apt source files, read through
# APT_CONFIG as apt itself would read them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/tools/private-apt.sh"

failures=0
new_machine() {
  name=$1
  etc=$work/$name/etc
  mkdir -p "$etc/sources.list.d" "$etc/apt.conf.d"
  : >"$etc/sources.list"
  echo "Dir::Etc \"$etc\";" >"$work/$name/apt.conf"
  export APT_CONFIG=$work/$name/apt.conf
}
expect_source() {
  local found
  found=$(private_apt_system_source | head -n 1)
  if [ "$found" != "$1" ]; then
    echo "private_apt_test: $name: found '$found', not '$1'" >&2
    failures=$((failures + 1))
  fi
}

# Debian 12 as installed today: one deb822 file, the security entry first.
new_machine deb822-bookworm
cat >"$etc/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
URIs: file:/srv/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# a note above the archive
URIs: file:/srv/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
expect_source "file:/srv/debian bookworm"

# Debian 13 as debootstrap leaves it: one line in sources.list, here after a security line
# with options and a line left as a comment.
new_machine one-line-trixie
cat >"$etc/sources.list" <<'SOURCES'
# deb file:/srv/old bookworm main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:/srv/debian-security trixie-security main
deb file:/srv/debian trixie main contrib
SOURCES
expect_source "file:/srv/debian trixie"
# Another release's suite from that same archive: the pinned SDL2 source is Debian 12's.
(private_apt_setup "$work/one-line-trixie/private" deb-src "" bookworm)
if [ "$(grep -E '^(Types|URIs|Suites):' "$work/one-line-trixie/private/sources.list.d/debian.sources")" != \
  "$(printf 'Types: deb-src\nURIs: file:/srv/debian\nSuites: bookworm')" ]; then
  echo "private_apt_test: one-line-trixie: the private sources are not Debian 12's suite of its archive" >&2
  failures=$((failures + 1))
fi

# A suite by its class name, in a stanza after one without the main component, in a file
# whose last stanza ends without a blank line.
new_machine deb822-stable
printf 'Types: deb\nURIs: file:/srv/firmware\nSuites: trixie\nComponents: non-free-firmware\n\nTypes: deb\nURIs: file:/srv/debian\nSuites: stable\nComponents: main' \
  >"$etc/sources.list.d/debian.sources"
expect_source "file:/srv/debian stable"

# Only a security archive: nothing found, and the setup ends with its one sentence.
new_machine security-only
echo "deb file:/srv/debian-security trixie-security main" >"$etc/sources.list.d/security.list"
expect_source ""
if message=$( (private_apt_setup "$work/security-only/private" deb) 2>&1); then
  echo "private_apt_test: security-only: the setup went on without an archive" >&2
  failures=$((failures + 1))
elif [ "$(echo "$message" | wc -l)" -ne 1 ] || [[ $message != *"name no Debian archive"* ]]; then
  echo "private_apt_test: security-only: the setup did not end with its one sentence: $message" >&2
  failures=$((failures + 1))
fi

if [ $failures -ne 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "private_apt_test: the main archive found in deb822 and one-line sources of any release"
