#!/usr/bin/env bash
# Builds SDL2 as a static library for a build that cannot use Debian's own SDL2 package,
# once, from Debian's own source package:
#   tools/build-sdl2-static.sh windows|web CACHE_DIR
# windows: 64-bit Windows with mingw-w64; web: the browser (WebAssembly) with Debian's
# Emscripten, whose shipped library cache is only read and whose ports (which download) are
# not used. Installs under CACHE_DIR/prefix (SDL2's CMake package in prefix/lib/cmake/SDL2)
# and does nothing when that build is already there (for the page: with the same options).
# The source comes from Debian's source package (tools/fetch-sdl2-source.sh).
set -euo pipefail

VERSION=2.26.5

[ $# -eq 2 ] || { echo "usage: $0 windows|web CACHE_DIR" >&2; exit 2; }
target=$1
mkdir -p "$2"
cache=$(cd "$2" && pwd)
prefix=$cache/prefix

root=$(cd "$(dirname "$0")/.." && pwd)
# Only video, events, timers and audio are used: the rest stays out of the library. No build
# path goes into it, so that the program built from it is the same from any folder.
options=(-Wno-dev -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="-ffile-prefix-map=$cache/="
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF
  -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF)
case $target in
  windows)
    configure=(cmake)
    options+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
      -DCMAKE_BUILD_TYPE=Release)
    ;;
  web)
    # A Node.js that is not Debian's own does not look in Debian's module folder, where emcc's acorn
    # is. The page needs none of SDL's locale, URL, filesystem and file code, nor the drivers
    # that run only when asked for by name (dummy and disk audio, dummy and offscreen video):
    # in a page SDL's Emscripten drivers are the only ones it uses.
    export NODE_PATH=/usr/share/nodejs
    configure=(emcmake cmake)
    options+=(-DCMAKE_BUILD_TYPE=MinSizeRel
      -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF -DSDL_FILE=OFF
      -DSDL_DUMMYAUDIO=OFF -DSDL_DISKAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF)
    ;;
  *)
    echo "$0: no SDL2 build for '$target'" >&2
    exit 2
    ;;
esac

# The page's SDL is built again whenever its options change; the stamp names them.
stamp=$prefix/.built-$VERSION
if [ "$target" = web ]; then
  stamp+=-$(printf '%s\n' "${options[@]}" | sha256sum | cut -c 1-12)
fi
[ -f "$stamp" ] && exit 0

"$root/tools/fetch-sdl2-source.sh" "$cache"
rm -rf "$cache/build" "$prefix"
echo "Building SDL2 $VERSION for $target (static; configuring may take a few minutes)"
"${configure[@]}" -S "$cache/source" -B "$cache/build" "${options[@]}" >"$cache/configure.log"
cmake --build "$cache/build" -j "${JOBS:-2}" >"$cache/build.log"
cmake --install "$cache/build" >"$cache/install.log"
touch "$stamp"
