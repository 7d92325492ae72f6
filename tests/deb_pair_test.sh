#!/usr/bin/env bash
# A package built for another processor is the machine's own package with another program
# in it: the same files with the same modes, owners, time stamps and bytes, and the same
# control fields, apart from the program itself, the architecture and what the program
# needs (Depends, Installed-Size).
#   deb_pair_test.sh CPACK BUILD_DIR OTHER_DEB
# BUILD_DIR is the machine's own build, packaged here; OTHER_DEB the cross-built package.
set -euo pipefail
cpack_command=$1
build_dir=$2
other=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack_command" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/own" >"$work/cpack.log" 2>&1 ||
    {
        cat "$work/cpack.log"
        exit 1
    }
own=$(ls "$work"/own/corvane_*.deb)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Mode, owner, date and name of every entry; sizes differ for the program only.
listing() { dpkg-deb -c "$1" | awk '{ print $1, $2, $4, $5, $6 }'; }
diff <(listing "$own") <(listing "$other") >"$work/listing.diff" ||
    fail "the packages list different files: $(cat "$work/listing.diff")"

for deb in "$own" "$other"; do
    name=$(basename "$deb" .deb)
    mkdir -p "$work/$name"
    dpkg-deb -x "$deb" "$work/$name/files"
    rm "$work/$name/files/usr/games/corvane"
    dpkg-deb -e "$deb" "$work/$name/control"
    grep -v '^\(Architecture\|Depends\|Installed-Size\):' "$work/$name/control/control" \
        >"$work/$name/fields"
    grep -v ' usr/games/corvane$' "$work/$name/control/md5sums" >"$work/$name/md5sums"
done
own_name=$(basename "$own" .deb)
other_name=$(basename "$other" .deb)
diff -r "$work/$own_name/files" "$work/$other_name/files" >"$work/files.diff" ||
    fail "files other than the program differ: $(cat "$work/files.diff")"
diff "$work/$own_name/fields" "$work/$other_name/fields" >"$work/fields.diff" ||
    fail "control fields differ: $(cat "$work/fields.diff")"
diff "$work/$own_name/md5sums" "$work/$other_name/md5sums" >"$work/md5sums.diff" ||
    fail "md5sums differ beyond the program: $(cat "$work/md5sums.diff")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "$(basename "$other") is $(basename "$own") with its own program"
