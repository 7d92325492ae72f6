#!/usr/bin/env bash
# What building the game needs, on any system: CMake 3.25 or later, a C++20 compiler,
# pkg-config and SDL2 (libpng is optional: without it the icons are left out).
#   tools/play-deps.sh
# All found: nothing is installed and no package manager is asked, whatever the system.
# Something missing: with apt-get, Debian's play set is installed (tools/install-deps.sh);
# without it, one line names what is missing and the packages that dnf, pacman, zypper and
# Homebrew install it with, and the script fails before anything is built.
set -euo pipefail

missing=()
macos_compiler=""
# The packages of each missing piece: dnf, pacman, zypper, Homebrew.
dnf=() pacman=() zypper=() brew=()
need() {
  missing+=("$1")
  dnf+=("$2") pacman+=("$3") zypper+=("$4")
  if [ -n "$5" ]; then
    brew+=("$5")
  fi
}

# The first line of cmake --version: "cmake version 3.25.1".
cmake_version=$(cmake --version 2>/dev/null || true)
if ! [[ $cmake_version =~ ^cmake\ version\ ([0-9]+)\.([0-9]+) ]] ||
  ((BASH_REMATCH[1] < 3 || (BASH_REMATCH[1] == 3 && BASH_REMATCH[2] < 25))); then
  need "CMake 3.25 or later" cmake cmake cmake cmake
fi

# The compiler CMake takes: CXX, else the first of c++, g++ and clang++ found. It must
# accept -std=c++20 and have the C++20 library header <version>.
compiler=()
if [ -n "${CXX:-}" ]; then
  read -ra compiler <<<"$CXX"
else
  for candidate in c++ g++ clang++; do
    if command -v "$candidate" >/dev/null; then
      compiler=("$candidate")
      break
    fi
  done
fi
if [ ${#compiler[@]} -eq 0 ] || ! printf '#include <version>\n#if __cplusplus < 202002L\n#error\n#endif\n' |
  "${compiler[@]}" -std=c++20 -fsyntax-only -x c++ - >/dev/null 2>&1; then
  need "a C++20 compiler" gcc-c++ gcc gcc-c++ ""
  # macOS's compiler comes with Apple's command line tools, not with Homebrew.
  macos_compiler="xcode-select --install"
fi

if ! command -v pkg-config >/dev/null; then
  need pkg-config pkgconf-pkg-config pkgconf pkg-config pkgconf
  need SDL2 SDL2-devel sdl2 libSDL2-devel sdl2
elif ! pkg-config --exists sdl2; then
  need SDL2 SDL2-devel sdl2 libSDL2-devel sdl2
fi

[ ${#missing[@]} -eq 0 ] && exit 0
if command -v apt-get >/dev/null; then
  exec "$(dirname "$0")/install-deps.sh" play
fi
macos=${brew[*]:+brew install ${brew[*]}}
if [ -n "$macos_compiler" ]; then
  macos=${macos:+$macos; }$macos_compiler
fi
what=$(printf ', %s' "${missing[@]}")
echo "corvane: cannot build: missing ${what#, }; install with one of:" \
  "dnf install ${dnf[*]} | pacman -S ${pacman[*]} | zypper install ${zypper[*]} |" \
  "on macOS: $macos" >&2
exit 1
