#!/usr/bin/env bash
# A cross-built package is reproducible: the program built again from this checkout in
# another folder, later, packs into a file byte for byte the one the make target made.
#   rebuilt_package_test.sh CMAKE CPACK SOURCE_DIR BUILD_DIR TOOLCHAIN GENERATOR PACKAGE [OPTION...]
# TOOLCHAIN is the build's toolchain file, GENERATOR cpack's, PACKAGE the file's name; the
# OPTIONs go to CMake.
set -euo pipefail
cmake_command=$1
cpack_command=$2
source_dir=$3
build_dir=$4
toolchain=$5
generator=$6
package=$7
shift 7

[ -f "$build_dir/$package" ] || {
    echo "FAIL: no $package in $build_dir (run its make target first)"
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
    "$cmake_command" -S "$source_dir" -B "$work/another-folder" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF "$@" &&
        "$cmake_command" --build "$work/another-folder" -j 2 &&
        (cd "$work/another-folder" && "$cpack_command" -G "$generator")
} >"$work/log" 2>&1 || {
    cat "$work/log"
    echo "FAIL: building $package again failed"
    exit 1
}
cmp "$build_dir/$package" "$work/another-folder/$package" || {
    echo "FAIL: $package differs from one build to the next"
    exit 1
}
echo "$package identical from two builds"
