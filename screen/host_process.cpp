// The SDL2 host's clocks, the program's own path and its end.
#include <chrono>
#include <cstdio>

#include "screen/host.h"
#include "screen/host_platform.h"

namespace host {

double wallClockSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string programPath() {
    return platform::programPath();
}

// Leaves the window and SDL as they are: tearing them down right after a wait can fail
// with an X error, and the process's end releases everything anyway.
void exitProcess(int32_t status) {
    std::fflush(stdout);
    std::fflush(stderr);
    platform::endProcess(status);
}

}  // namespace host
