# Cross-compiling for 64-bit ARM Linux (arm64) with Debian's aarch64-linux-gnu compilers.
# The arm64 libraries (SDL2 and what it needs) come from Debian's arm64 packages, unpacked
# by tools/arm64-sysroot.sh into CORVANE_ARM64_SYSROOT/root; the compilers bring their own
# C and C++ runtime in /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ARM64_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ARM64_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARM64_TRIPLET}-g++)
set(CMAKE_STRIP ${ARM64_TRIPLET}-strip)

if(NOT CORVANE_ARM64_SYSROOT)
  set(CORVANE_ARM64_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/arm64-sysroot)
endif()
# The compiler checks read this file again in their own projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_ARM64_SYSROOT)
set(ARM64_ROOT ${CORVANE_ARM64_SYSROOT}/root)
set(ARM64_LIBDIR ${ARM64_ROOT}/usr/lib/${ARM64_TRIPLET})

# Libraries, headers and CMake packages from the cross tree and the sysroot only; programs
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ARM64_TRIPLET} ${ARM64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${ARM64_LIBDIR}/pkgconfig:${ARM64_ROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ARM64_ROOT})

# SDL's configuration header differs by architecture; the compilers do not search the
# sysroot's multiarch folder by themselves. The sysroot's library folder is a link
# folder from the start, so that CMake writes no build-tree RUNPATH for it; SDL's own
# libraries (some in /lib, PulseAudio's private one in a subfolder) are found for the
# link only.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${ARM64_ROOT}/usr/include/${ARM64_TRIPLET}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-L${ARM64_LIBDIR} -Wl,-rpath-link,${ARM64_LIBDIR}:${ARM64_LIBDIR}/pulseaudio:${ARM64_ROOT}/lib/${ARM64_TRIPLET}")

# A build step that runs an arm64 program runs it under qemu-user. The icon drawer is not one:
# it is built for the build machine (cmake/HostIconTool.cmake).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${ARM64_ROOT})
