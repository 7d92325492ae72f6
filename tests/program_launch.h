// How the window tests start the game: the Linux binary of this build by default; the
// Windows program under Wine when CORVANE_UNDER_WINE=1 is in the test's environment; the
// arm64 program under qemu-user when CORVANE_UNDER_QEMU=1 is. Everything else a test does
// is the same for all three.
#pragma once

#include <string>
#include <vector>

namespace program_launch {

// True when the tests drive the arm64 program under qemu-user.
bool underQemu();

// The command line that starts the game: the Linux binary itself; Wine with the Windows
// program (the built one, or the one CORVANE_WINE_PROGRAM names); or qemu-user with the
// arm64 program and the arm64 libraries it was built against. Under qemu-user the game
// keeps qemu's process id, which is the id its window carries.
std::vector<std::string> gameCommand(const std::string& linuxBinary);

// The game's extra environment entries with, under Wine, the prefix and quiet Wine added.
std::vector<std::string> gameEnvironment(const std::vector<std::string>& extra);

}  // namespace program_launch
