#!/usr/bin/env bash
# Building and testing for arm64 leaves the machine's package system as it was: no foreign
# architecture, no arm64 package in dpkg's database, /etc/apt as the sysroot fetch found it
# before its first download.
#   arm64_system_test.sh SYSROOT_DIR
set -euo pipefail
sysroot=$1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

foreign=$(dpkg --print-foreign-architectures)
[ -z "$foreign" ] || fail "foreign architectures added: $foreign"
arm64_packages=$(dpkg-query -W -f '${Package}:${Architecture}\n' | grep ':arm64$' || true)
[ -z "$arm64_packages" ] || fail "arm64 packages installed on the machine: $arm64_packages"
if [ -f "$sysroot/etc-apt.sha256" ]; then
    now=$("$(dirname "$0")/../tools/arm64-sysroot.sh" --etc-apt-checksum)
    [ "$now" = "$(cat "$sysroot/etc-apt.sha256")" ] || fail "/etc/apt changed since the sysroot fetch"
else
    fail "no record of /etc/apt in $sysroot"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "no foreign architecture, no arm64 package, /etc/apt unchanged"
