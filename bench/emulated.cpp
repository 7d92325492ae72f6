#include "bench/emulated.h"

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/process.h"
#include "tools/xharness/subprocess.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"
#include "tools/xharness/xserver.h"

namespace emulated_bench {

namespace {

constexpr int32_t FULL_IDLE_SECONDS = 10;
constexpr int32_t SMOKE_IDLE_SECONDS = 2;
// Wine's own mouse tracking wakes any of its programs a few times a second while the pointer
// rests on its window, by an amount that differs from one start to the next: the game and
// the floor take turns, and each row gives the median of their rounds.
constexpr int32_t FULL_ROUNDS = 3;
constexpr int32_t SHOW_TIMEOUT_MS = 10000;
constexpr int32_t IDLE_ENTRY_MS = 1000;
constexpr int32_t KILL_GRACE_MS = 2000;
constexpr int32_t OUTSIDE_X = 2;
constexpr int32_t OUTSIDE_Y = 2;
constexpr double TARGET_PERCENT = 0.5;

const std::string PREFIX = CORVANE_BENCH_WINE_PREFIX;

// The bound on the prefix script, which bounds each Wine call of its own.
constexpr int32_t PREFIX_SCRIPT_MS = 300000;

bool prefixCommand(const char* action) {
    return subprocess::run({CORVANE_WINE_PREFIX_SCRIPT, action, PREFIX},
                           subprocess::environmentWith(nullptr), PREFIX_SCRIPT_MS) == 0;
}

// The prefix's wineserver: it does the work of Wine's system calls, so its CPU counts too.
pid_t findWineserver() {
    const std::string wanted = "WINEPREFIX=" + PREFIX;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("wineserver", 0) != 0) {
            continue;
        }
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == wanted) {
                return static_cast<pid_t>(std::stol(pid));
            }
        }
    }
    return -1;
}

// The program's figures over an idle window, and the exact one of the layer's own server
// (wineserver), if any, as % of one core.
struct Idle {
    process::Idle program;
    double helper = -1.0;
};

Idle measureIdle(pid_t program, pid_t server, int32_t seconds) {
    const std::vector<process::Idle> sampled = process::sampleIdle(
        server > 0 ? std::vector<pid_t>{program, server} : std::vector<pid_t>{program},
        IDLE_ENTRY_MS, seconds);
    return {sampled[0], server > 0 ? sampled[1].exactPercent : -1.0};
}

// The idle windows of one program: the pointer on the board, then outside the window.
struct Run {
    bool shown = false;
    Idle onBoard;
    Idle outside;
};

std::string figure(double value) {
    char text[16] = "-";
    if (value >= 0) {
        std::snprintf(text, sizeof text, "%.2f", value);
    }
    return text;
}

// A row of the game's figure, the floor's (where the layer has one) and the layer's server's.
void printRow(const char* label, double game, double floor, double helper, bool wakeUps) {
    char target[16] = "-";
    const char* met = "-";
    if (!wakeUps) {
        std::snprintf(target, sizeof target, "<= %.1f", TARGET_PERCENT);
        met = game < 0 ? "?" : (game <= TARGET_PERCENT ? "yes" : "NO");
    } else if (floor >= 0) {
        std::snprintf(target, sizeof target, "<= floor");
        met = game < 0 ? "?" : (game <= floor ? "yes" : "NO");
    }
    std::printf("| %-34s | %11s | %9s | %10s | %-10s | %-4s |\n", label, figure(game).c_str(),
                figure(floor).c_str(), figure(helper).c_str(), target, met);
}

// What differs between the layers: the target, and how the table names it.
struct Measured {
    target::Target target;
    const char* label;  // its column in the table
    const char* under;  // the layer, for the messages
};

Measured layerOf(Layer layer) {
    if (layer == Layer::Wine) {
        return {{.program = target::Program::Wine}, "corvane.exe", "Wine"};
    }
    // Under qemu-user the program keeps qemu's process id; qemu's CPU is the program's.
    return {{.program = target::Program::Qemu}, "corvane", "qemu-user (arm64)"};
}

// The median of one figure over the rounds (the upper one of an even count).
double medianOf(const std::vector<Run>& rounds, const std::function<double(const Run&)>& figure) {
    std::vector<double> values;
    for (const Run& run : rounds) {
        values.push_back(figure(run));
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each figure's median over the rounds; nothing shown where a round showed no window.
Run medianRun(const std::vector<Run>& rounds) {
    Run median;
    if (rounds.empty() ||
        std::any_of(rounds.begin(), rounds.end(), [](const Run& run) { return !run.shown; })) {
        return median;
    }
    median.shown = true;
    median.onBoard.program.exactPercent =
        medianOf(rounds, [](const Run& run) { return run.onBoard.program.exactPercent; });
    median.onBoard.helper = medianOf(rounds, [](const Run& run) { return run.onBoard.helper; });
    median.onBoard.program.wakeUps =
        medianOf(rounds, [](const Run& run) { return run.onBoard.program.wakeUps; });
    median.outside.program.exactPercent =
        medianOf(rounds, [](const Run& run) { return run.outside.program.exactPercent; });
    median.outside.helper = medianOf(rounds, [](const Run& run) { return run.outside.helper; });
    median.outside.program.wakeUps =
        medianOf(rounds, [](const Run& run) { return run.outside.program.wakeUps; });
    return median;
}

// Starts the program, waits for its window and measures its idle windows; ends it.
Run measureProgram(const target::Target& measured, const target::Options& options, bool wine,
                   int32_t seconds) {
    Run run;
    target::Process process;
    std::string error;
    if (!target::launch(measured, options, process, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return run;
    }
    const pid_t program = process.pid;
    xserver::WindowId window = 0;
    const int64_t deadline = timing::nowMs() + SHOW_TIMEOUT_MS;
    while (window == 0 && timing::nowMs() < deadline) {
        window = xserver::findWindow(program);
        timing::sleepMs(10);
    }
    if (window != 0) {
        run.shown = true;
        const pid_t server = wine ? findWineserver() : -1;
        int32_t x = 0;
        int32_t y = 0;
        xserver::clientOrigin(window, x, y);
        // The game starts with the pointer warped to the centre cell; keep it there.
        xserver::movePointerOnScreen(x + 248, y + 248);
        run.onBoard = measureIdle(program, server, seconds);
        xserver::movePointerOnScreen(OUTSIDE_X, OUTSIDE_Y);
        run.outside = measureIdle(program, server, seconds);
    }
    subprocess::killAndReap(program, SIGKILL, KILL_GRACE_MS);
    return run;
}

}  // namespace

int run(Layer layer, bool smoke) {
    const Measured measured = layerOf(layer);
    const bool wine = layer == Layer::Wine;
    std::string error;
    target::Options options;
    options.winePrefix = PREFIX;
    const std::string program = target::programFile(measured.target.program);
    if (!std::filesystem::exists(program)) {
        std::fprintf(stderr, "bench: no %s: build it with '%s'\n", program.c_str(),
                     target::buildCommand(measured.target.program));
        return 1;
    }
    if (wine && !prefixCommand("setup")) {
        std::fprintf(stderr, "bench: cannot prepare the Wine prefix\n");
        prefixCommand("cleanup");
        return 1;
    }
    if (!xserver::start(error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        if (wine) {
            prefixCommand("cleanup");
        }
        return 1;
    }
    const int32_t seconds = smoke ? SMOKE_IDLE_SECONDS : FULL_IDLE_SECONDS;
    options.display = xserver::displayName();
    // Under Wine the floor program, built as the game is, shows what Wine itself costs.
    target::Options floorOptions = options;
    floorOptions.program =
        std::filesystem::path(program).replace_filename("corvane_floor.exe").string();
    const bool withFloor = wine && std::filesystem::exists(floorOptions.program);
    if (wine && !withFloor) {
        std::fprintf(stderr, "bench: no %s\n", floorOptions.program.c_str());
    }
    std::vector<Run> gameRounds;
    std::vector<Run> floorRounds;
    const int32_t rounds = smoke || !wine ? 1 : FULL_ROUNDS;
    for (int32_t round = 0; round < rounds; ++round) {
        gameRounds.push_back(measureProgram(measured.target, options, wine, seconds));
        if (withFloor) {
            floorRounds.push_back(measureProgram(measured.target, floorOptions, wine, seconds));
        }
    }
    const Run game = medianRun(gameRounds);
    const Run floor = medianRun(floorRounds);
    xserver::stop();
    if (wine) {
        prefixCommand("cleanup");
    }
    if (!game.shown) {
        std::fprintf(stderr, "bench: %s showed no window under %s\n", measured.label,
                     measured.under);
        return 1;
    }

    std::printf("%s under %s, idle windows of %d s, median of %d round%s%s\n\n", measured.label,
                measured.under, seconds, rounds, rounds == 1 ? "" : "s",
                smoke ? " (smoke run)" : "");
    std::printf("| %-34s | %11s | %9s | %10s | %-10s | %-4s |\n", "figure", measured.label, "floor",
                wine ? "wineserver" : "-", "target", "met");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(13, '-').c_str(),
                std::string(11, '-').c_str(), std::string(12, '-').c_str(),
                std::string(12, '-').c_str(), std::string(6, '-').c_str());
    printRow("idle CPU, pointer on board (%)", game.onBoard.program.exactPercent,
             floor.onBoard.program.exactPercent, game.onBoard.helper, false);
    printRow("idle CPU, pointer outside (%)", game.outside.program.exactPercent,
             floor.outside.program.exactPercent, game.outside.helper, false);
    printRow("idle wake-ups/s, pointer on board", game.onBoard.program.wakeUps,
             floor.onBoard.program.wakeUps, -1.0, true);
    printRow("idle wake-ups/s, pointer outside", game.outside.program.wakeUps,
             floor.outside.program.wakeUps, -1.0, true);
    return 0;
}

}  // namespace emulated_bench
