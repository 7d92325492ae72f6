#!/usr/bin/env bash
# make run on machines that have, or lack, what building the game needs, with fake tools on
# PATH that record every call: cmake, the compilers, pkg-config, and Debian's apt-get,
# dpkg-query and sudo where the machine is a Debian one. Where everything is there, on
# Debian or not, no package manager is asked and the game is built and started; where
# something is missing and there is no apt-get, one line names it with the packages of
# other systems, make fails, and nothing is configured; where apt-get is there, it installs
# Debian's play set. Runs on a copy of the Makefile and tools, so the checkout's build
# folder is not touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each make run here is a make of its own, also when this test runs under make.
unset MAKELEVEL MAKEFLAGS MFLAGS

# The machine's own tools that make and the scripts use; nothing else of /usr/bin is seen.
mkdir "$work/base"
for tool in bash make cat sed grep tr flock id mkdir rm chmod dirname sort; do
  ln -s "$(command -v "$tool")" "$work/base/$tool"
done

# One fake per tool; each records its arguments in calls.log. FAKE_ARGS holds what a fake
# does: the version cmake reports, whether a compiler takes C++20, whether SDL2 is there.
write_fake() {
  local name=$1 body=$2
  printf '#!/usr/bin/env bash\necho "%s $*" >>"$FAKE_DIR/calls.log"\n%s\n' "$name" "$body" \
    >"$FAKE_DIR/bin/$name"
  chmod +x "$FAKE_DIR/bin/$name"
}

# make_machine DIR TOOL... with TOOL one of: cmake=VERSION, c++, g++, c++-old (a compiler
# without C++20), pkg-config, sdl2 (pkg-config finds it), apt (apt-get, dpkg-query, sudo).
make_machine() {
  export FAKE_DIR=$1
  shift
  mkdir -p "$FAKE_DIR/bin" "$FAKE_DIR/tree"
  : >"$FAKE_DIR/calls.log"
  : >"$FAKE_DIR/installed"
  cp "$root/Makefile" "$FAKE_DIR/tree/"
  cp -r "$root/tools" "$FAKE_DIR/tree/"
  for tool in "$@"; do
    case $tool in
      cmake=*)
        # The build writes a game that says it started.
        write_fake cmake "case \$1 in
  --version) echo 'cmake version ${tool#cmake=}' ;;
  --build) mkdir -p build/play && printf '#!/usr/bin/env bash\necho corvane started\n' >build/play/corvane && chmod +x build/play/corvane ;;
esac" ;;
      c++ | g++) write_fake "$tool" 'cat >/dev/null' ;;
      c++-old) write_fake c++ 'cat >/dev/null; echo "unrecognized option -std=c++20" >&2; exit 1' ;;
      pkg-config) write_fake pkg-config "[ \$1 = --exists ] && [ \$2 = sdl2 ] && [ -f \"\$FAKE_DIR/sdl2\" ]" ;;
      sdl2) touch "$FAKE_DIR/sdl2" ;;
      apt)
        # apt-get install makes every package it installs known to dpkg-query, and SDL2
        # known to pkg-config.
        write_fake apt-get 'packages=0
for arg in "$@"; do
  if [ "$arg" = install ]; then
    packages=1
  elif [ $packages -eq 1 ] && [ "$arg" = "${arg#-}" ]; then
    echo "$arg" >>"$FAKE_DIR/installed"
  fi
done
: >"$FAKE_DIR/sdl2"'
        write_fake dpkg-query 'grep -qxF "${*: -1}" "$FAKE_DIR/installed" && printf "install ok installed"'
        write_fake sudo 'exec "$@"'
        ;;
    esac
  done
}

run_make() {
  PATH="$FAKE_DIR/bin:$work/base" CORVANE_INSTALL_LOCK="$FAKE_DIR/lock" \
    make --no-print-directory -s -C "$FAKE_DIR/tree" JOBS=2 run >"$FAKE_DIR/out" 2>&1
}

failures=0
fail() {
  echo "play_deps_test: $1: $2" >&2
  echo "--- output:" >&2
  cat "$FAKE_DIR/out" >&2
  echo "--- calls:" >&2
  cat "$FAKE_DIR/calls.log" >&2
  failures=$((failures + 1))
}
asked_package_manager() {
  grep -E '^(apt-get|dpkg-query|sudo) ' "$FAKE_DIR/calls.log" || true
}
configured() {
  grep -E '^cmake --preset' "$FAKE_DIR/calls.log" || true
}

# Everything there: configured, built and started, no package manager asked, on Debian too.
while read -r name tools; do
  make_machine "$work/$name" $tools
  if ! run_make; then
    fail "$name" "make run failed"
  elif [ "$(cat "$FAKE_DIR/out")" != "corvane started" ]; then
    fail "$name" "make run printed more than the game's own output"
  elif [ -z "$(configured)" ]; then
    fail "$name" "the play preset was not configured"
  elif [ -n "$(asked_package_manager)" ]; then
    fail "$name" "a package manager was asked"
  fi
done <<'CASES'
debian          cmake=3.25.1 c++ pkg-config sdl2 apt
fedora          cmake=3.31.6 g++ pkg-config sdl2
CASES

# Something missing and no apt-get: the one line, and make fails before configuring.
while IFS='|' read -r name tools line; do
  make_machine "$work/$name" $tools
  if run_make; then
    fail "$name" "make run succeeded"
  # make's own last word, "make: *** [...] Error 1", follows the line.
  elif [ "$(grep -v '^make: \*\*\*' "$FAKE_DIR/out")" != "$line" ]; then
    fail "$name" "the output is not the one line: $line"
  elif [ -n "$(configured)" ] || [ -e "$FAKE_DIR/tree/build" ]; then
    fail "$name" "a build folder was configured"
  elif [ -n "$(asked_package_manager)" ]; then
    fail "$name" "a package manager was asked"
  fi
done <<'CASES'
no-sdl2|cmake=3.25.1 c++ pkg-config|corvane: cannot build: missing SDL2; install with one of: dnf install SDL2-devel | pacman -S sdl2 | zypper install libSDL2-devel | on macOS: brew install sdl2
old-cmake|cmake=3.24.3 g++ pkg-config sdl2|corvane: cannot build: missing CMake 3.25 or later; install with one of: dnf install cmake | pacman -S cmake | zypper install cmake | on macOS: brew install cmake
no-cxx20|cmake=4.0.2 c++-old pkg-config sdl2|corvane: cannot build: missing a C++20 compiler; install with one of: dnf install gcc-c++ | pacman -S gcc | zypper install gcc-c++ | on macOS: xcode-select --install
bare|pkg-config|corvane: cannot build: missing CMake 3.25 or later, a C++20 compiler, SDL2; install with one of: dnf install cmake gcc-c++ SDL2-devel | pacman -S cmake gcc sdl2 | zypper install cmake gcc-c++ libSDL2-devel | on macOS: brew install cmake sdl2; xcode-select --install
no-pkg-config|cmake=3.25.1 c++|corvane: cannot build: missing pkg-config, SDL2; install with one of: dnf install pkgconf-pkg-config SDL2-devel | pacman -S pkgconf sdl2 | zypper install pkg-config libSDL2-devel | on macOS: brew install pkgconf sdl2
CASES

# Something missing on Debian: apt-get installs the play set, and the game is built.
make_machine "$work/debian-without-sdl2" cmake=3.25.1 c++ pkg-config apt
if ! run_make; then
  fail debian-without-sdl2 "make run failed"
elif [ "$(sort "$FAKE_DIR/installed")" != "$("$root/tools/install-deps.sh" --list play | sort)" ]; then
  fail debian-without-sdl2 "apt-get did not install the play set"
elif [ "$(tail -n 1 "$FAKE_DIR/out")" != "corvane started" ]; then
  fail debian-without-sdl2 "the game was not built and started"
fi

if [ $failures -ne 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "play_deps_test: make run asks no package manager where all is there, says in one line what is missing without apt-get, installs with it"
