#!/usr/bin/env bash
# Builds SDL2 for the browser (WebAssembly) as a static library, once, from Debian's own
# source package, with Debian's Emscripten:
#   tools/build-sdl2-web.sh CACHE_DIR
# installs it under CACHE_DIR/prefix (SDL2's CMake package in prefix/lib/cmake/SDL2) and
# does nothing when that build is already there. The source comes from Debian's source
# package (tools/fetch-sdl2-source.sh). Emscripten's shipped library cache is only read,
# and its ports (which download) are not used.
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

# This machine's Node.js does not look in Debian's own module folder, where emcc's acorn is.
export NODE_PATH=/usr/share/nodejs
# Only video, events, timers and audio are used: the rest stays out of the library. No build
# path goes into it, so that the page built from it is the same from any folder.
echo "Building SDL2 $VERSION for the browser (static; configuring takes a few minutes)"
emcmake cmake -S "$cache/source" -B "$cache/build" -Wno-dev \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS="-ffile-prefix-map=$cache/=" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF -DSDL_FILE=OFF >"$cache/configure.log"
cmake --build "$cache/build" -j "${JOBS:-2}" >"$cache/build.log"
cmake --install "$cache/build" >"$cache/install.log"
touch "$stamp"
