/*
 * Chooses how a window test starts the game: Wine with a Windows program while a Wine session is
 * active, else qemu-user with the arm64 program, else the given Linux binary; under Wine, the
 * environment also gains the session's entries.
 */
#include "tests/program_launch.h"

#include <cstdlib>
#include <string_view>

#include "tests/wine_session.h"
#include "tools/xharness/subprocess.h"

namespace program_launch {

bool underQemu() {
    const char* flag = std::getenv("CORVANE_UNDER_QEMU");
    // Only the exact value "1" counts; unset, empty or any other value means no qemu.
    return flag != nullptr && std::string_view(flag) == "1";
}

std::vector<std::string> gameCommand(const std::string& linuxBinary) {
    // Checked before qemu, so Wine wins when both apply.
    if (wine_session::active()) {
        const char* program = std::getenv("CORVANE_WINE_PROGRAM");
        return {"wine", program != nullptr ? program : CORVANE_WINDOWS_EXE};
    }
    if (underQemu()) {
        return {"qemu-aarch64-static", "-L", CORVANE_ARM64_ROOT, CORVANE_ARM64_PROGRAM};
    }
    return {linuxBinary};
}

std::vector<std::string> gameEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> environment = extra;
    if (wine_session::active()) {
        // Quiet Wine, so that the console stays the game's own.
        const std::vector<std::string> wine = subprocess::quietWine(wine_session::prefix());
        environment.insert(environment.end(), wine.begin(), wine.end());
    }
    return environment;
}

}  // namespace program_launch
