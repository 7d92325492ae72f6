#!/usr/bin/env bash
# Installs the Debian packages of the named sets, skipping what is there:
#   tools/install-deps.sh SET...
#   tools/install-deps.sh --list SET...    (prints the sets' packages, one a line)
# Each make target asks only for the sets it needs, so that playing does not install the
# test lab. Run as root, or through sudo. Every name is one that Debian 12 and Debian 13
# both have (tests/package_names_test.sh resolves each set in both).
set -euo pipefail

packages_of() {
  case "$1" in
    # Building and playing: a compiler, CMake, make and SDL2; libpng for the icons (and, in
    # the test builds, which install this set too, for the screenshots they read).
    play) echo cmake g++ make pkg-config libsdl2-dev libpng-dev ;;
    # The test builds: GoogleTest, a private X server to drive the real window, the style
    # check, the fuzzer's clang with its runtime (the release's default clang's, as clang
    # itself is), the validators of the installed files, nlohmann-json for the messages of
    # the browser the phone tests drive, and zlib for the page's gzipped size the benchmark
    # measures; sway with grim and wtype to run, read and drive the game as a native Wayland
    # client, and weston to show it, with libdecor's plugin, without which libdecor prints
    # that it found none where the compositor draws no decorations.
    test) echo libgtest-dev xvfb libx11-dev libxtst-dev clang-format git clang \
      libclang-rt-dev desktop-file-utils appstream man-db nlohmann-json3-dev zlib1g-dev \
      sway grim wtype weston libdecor-0-plugin-1-cairo ;;
    # The Debian package and its check.
    deb) echo dpkg-dev file lintian ;;
    # The Windows program and its installer, cross-built; Wine to run them.
    windows) echo g++-mingw-w64-x86-64-posix nsis ;;
    # xwininfo (x11-utils): the Wine prefix's set-up waits for its window.
    wine) echo wine wine64 x11-utils ;;
    # The arm64 program, cross-built, and qemu-user to run it and its icon drawer.
    arm64) echo g++-aarch64-linux-gnu qemu-user-static ;;
    # The real desktops the desktop layer starts.
    desktop) echo openbox mutter i3-wm fonts-dejavu-core weston xwayland dbus ;;
    # The page: Emscripten, CMake and make for SDL2's source build for it, libpng for its icons.
    web) echo emscripten cmake make libpng-dev ;;
    # The web layer: the three browsers it drives (WebKitGTK's library brings MiniBrowser), a
    # null sound sink and sox to record and measure the beep, and Python's http.server to
    # serve the page.
    browsers) echo chromium firefox-esr libwebkit2gtk-4.1-0 pulseaudio pulseaudio-utils sox \
      python3 ;;
    *)
      echo "install-deps.sh: no package set named '$1'" >&2
      exit 2
      ;;
  esac
}

list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--list] SET..." >&2; exit 2; }
for set in "$@"; do
  packages_of "$set" >/dev/null
done
if [ $list -eq 1 ]; then
  for set in "$@"; do
    packages_of "$set"
  done | tr ' ' '\n'
  exit 0
fi

missing_packages() {
  for set in "$@"; do
    for p in $(packages_of "$set"); do
      if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        echo "$p"
      fi
    done
  done
}

# Nothing to install: no lock, no apt.
[ -z "$(missing_packages "$@")" ] && exit 0

# apt-get takes the package lists' lock and dpkg's lock without waiting for the first, so two
# installs at once (make -j) fail. One lock, held for the whole install, puts them in turn;
# the one that waited then installs only what is still missing.
exec 9>>"${CORVANE_INSTALL_LOCK:-/tmp/corvane-install-deps.lock}"
flock 9
mapfile -t missing < <(missing_packages "$@")
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
# Another program's apt (not one of ours) may still hold dpkg's lock: wait for it.
lock=(-o DPkg::Lock::Timeout=900)
$sudo apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends \
  "${missing[@]}"
