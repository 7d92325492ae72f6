#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks its control fields, its
# contents and lintian's verdict.
#   package_test.sh CPACK BUILD_DIR [ARCH]
# ARCH, the Debian architecture the build is for, is the machine's own unless given.
set -euo pipefail
cpack_command=$1
build_dir=$2
arch=${3:-$(dpkg --print-architecture)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack_command" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    {
        cat "$work/cpack.log"
        exit 1
    }
debs=("$work"/corvane_*.deb)
[ -f "${debs[0]}" ] || {
    echo "FAIL: no corvane_*.deb made"
    exit 1
}
deb=${debs[0]}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = corvane ] || fail "Package is $(field Package)"
[ "$(field Section)" = games ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture), not $arch"
# The dependencies come from the shared-library scan: the C library and SDL2 at least.
depends=$(field Depends)
[[ $depends == *libc6* ]] || fail "Depends lacks libc6: $depends"
[[ $depends == *libsdl2-2.0-0* ]] || fail "Depends lacks libsdl2-2.0-0: $depends"
# A cross-built program depends on Debian's own packages of its architecture, never on the
# cross compilers' copies of the runtime (libc6-arm64-cross and the like).
[[ $depends != *-cross* ]] || fail "Depends names a cross toolchain's package: $depends"

# The program inside is built for the package's architecture.
dpkg-deb -x "$deb" "$work/unpacked"
case $arch in
    amd64) machine="x86-64" ;;
    arm64) machine="ARM aarch64" ;;
    *) machine="unknown machine for $arch" ;;
esac
[[ $(file -b "$work/unpacked/usr/games/corvane") == *"$machine"* ]] ||
    fail "usr/games/corvane is not a $machine program: $(file -b "$work/unpacked/usr/games/corvane")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/games/corvane ./usr/share/applications/corvane.desktop \
    ./usr/share/metainfo/org.corvane.Corvane.metainfo.xml \
    ./usr/share/icons/hicolor/256x256/apps/corvane.png \
    ./usr/share/icons/hicolor/16x16/apps/corvane.png ./usr/share/man/man6/corvane.6.gz; do
    grep -qx "$path" <<<"$contents" || fail "package lacks $path"
done
# Debian keeps games in /usr/games; nothing else the build installs may leak in.
outside=$(grep -v '^\./usr/\(games/corvane\|share/\)\|/$' <<<"$contents" || true)
[ -z "$outside" ] || fail "unexpected files in the package: $outside"

# Without a contact given at build time (CORVANE_CONTACT) the package names its maintainer
# without an address, and lintian says so twice: for the Maintainer field and for the
# changelog's trailer. Those are expected; nothing else may be found.
expected=()
maintainer=$(field Maintainer)
if [[ $maintainer != *@* ]]; then
    [ "$maintainer" = "The Corvane developers" ] || fail "Maintainer is $maintainer"
    expected+=(malformed-contact syntax-error-in-debian-changelog)
fi
# Lintian runs AppStream's validator without overrides, so from AppStream 1.0 on the missing
# home page fails it as a whole; the install test validates the same metainfo with only that
# warning lowered.
if [ -z "$(field Homepage)" ] && ! appstreamcli --version | grep -q 'version: 0\.'; then
    expected+=(appstream-metadata-validation-failed)
fi
suppress=()
[ ${#expected[@]} -eq 0 ] || suppress=(--suppress-tags "$(IFS=,; echo "${expected[*]}")")
lint=$(lintian --fail-on error,warning "${suppress[@]}" "$deb" 2>&1) || fail "lintian: $lint"

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "package $(basename "$deb") in order"
