#!/usr/bin/env bash
# Builds SDL2 for 64-bit Windows as a static library, once, from Debian's own source package:
#   tools/build-sdl2-windows.sh CACHE_DIR
# installs it under CACHE_DIR/prefix (SDL2's CMake package in prefix/lib/cmake/SDL2) and
# does nothing when that build is already there. The source comes from Debian's source
# package (tools/fetch-sdl2-source.sh).
set -euo pipefail

VERSION=2.26.5

[ $# -eq 1 ] || { echo "usage: $0 CACHE_DIR" >&2; exit 2; }
mkdir -p "$1"
cache=$(cd "$1" && pwd)
prefix=$cache/prefix
stamp=$prefix/.built-$VERSION
[ -f "$stamp" ] && exit 0

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/fetch-sdl2-source.sh" "$cache"
rm -rf "$cache/build" "$prefix"

# Only video, events, timers and audio are used: the rest stays out of the library. No build
# path goes into it, so that the program built from it is the same from any folder.
echo "Building SDL2 $VERSION for Windows (static)"
cmake -S "$cache/source" -B "$cache/build" -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS="-ffile-prefix-map=$cache/=" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF >"$cache/configure.log"
cmake --build "$cache/build" -j "${JOBS:-2}" >"$cache/build.log"
cmake --install "$cache/build" >"$cache/install.log"
touch "$stamp"
