// The benchmark's Wayland mode. Both programs run as native Wayland clients under sway on its
// X11 back end at output scale 2 (its headless back end offers no pointer), started through
// the tests' Wayland session; what they show is read with grim, the pointer moved with
// swaymsg. Each reading passes through those tools (a few milliseconds each), so start-up and
// hover are measured to a coarser grain than on X11, the same for both programs.
#include "bench/wayland.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/process.h"
#include "bench/statistics.h"
#include "board/board.h"
#include "tests/wayland_session.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"

namespace wayland_bench {

namespace {

constexpr int32_t SCALE = 2;
constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t TILE = readback::TILE;
constexpr int32_t RING = readback::RING;
constexpr int32_t SETTLE_MS = 50;
constexpr int32_t IDLE_ENTRY_MS = 500;
constexpr int32_t SHOW_TIMEOUT_MS = 10000;

struct Settings {
    int32_t startRuns;
    int32_t hoverSamples;
    int32_t idleSeconds;
};

constexpr Settings FULL = {15, 100, 10};
constexpr Settings SMOKE = {2, 5, 1};

struct Program {
    const char* name;
    std::string path;
};

struct Figures {
    std::vector<double> startMs;
    std::vector<double> hoverMs;
    process::Idle onBoard;
    process::Idle outside;
    int32_t failures = 0;
};

using statistics::median;
using statistics::percentile;

bool readBoard(board::Grid& codes) {
    xserver::Image frame;
    int32_t badX = 0;
    int32_t badY = 0;
    return wayland_session::grabFrame(frame, badX, badY) &&
           readback::readCodes(
               [&frame](int32_t x, int32_t y) { return xserver::pixel(frame, x, y); }, codes) &&
           readback::full(codes);
}

// Starts the program and waits for its whole board; the milliseconds from just before the
// start, or -1 on failure.
double startAndWait(const Program& program) {
    const int64_t startUs = timing::nowUs();
    std::string error;
    if (!wayland_session::startGame(error, {}, program.path) ||
        !wayland_session::findWindow(SHOW_TIMEOUT_MS)) {
        return -1.0;
    }
    const int64_t deadline = startUs + int64_t{SHOW_TIMEOUT_MS} * 1000;
    board::Grid codes{};
    while (!readBoard(codes)) {
        if (timing::nowUs() > deadline) {
            return -1.0;
        }
    }
    return static_cast<double>(timing::nowUs() - startUs) / 1000.0;
}

// Whether the tile of cell (x, y) shows `code` outlined, read alone.
bool outlinedTile(int32_t x, int32_t y, int32_t code) {
    const xserver::Image tile =
        wayland_session::grabDeviceRect(board::cellToPixel(x), board::cellToPixel(y), TILE, TILE);
    return tile.width == TILE * SCALE && xserver::pixel(tile, 0, 0) == readback::paletteRgb(code) &&
           xserver::pixel(tile, RING * SCALE, RING * SCALE) ==
               readback::paletteRgb(code + readback::OUTLINE_OFFSET);
}

void pointAt(int32_t x, int32_t y) {
    wayland_session::movePointer(readback::cellMiddle(x), readback::cellMiddle(y));
}

// Hover latency: the pointer rests on one cell, then moves to a cell of another colour (so of
// another group, not outlined now); the time to that tile's outline.
void measureHovers(const Settings& settings, const board::Grid& codes, Figures& figures) {
    int32_t fromX = 1;
    int32_t fromY = 1;
    int32_t next = 0;
    for (int32_t sample = 0; sample < settings.hoverSamples; ++sample) {
        int32_t toX = 0;
        int32_t toY = 0;
        do {
            next = (next + 7) % (N * N);
            toX = next % N + 1;
            toY = next / N + 1;
        } while (board::at(codes, toX, toY) == board::at(codes, fromX, fromY));
        pointAt(fromX, fromY);
        timing::sleepMs(SETTLE_MS);
        const int64_t startUs = timing::nowUs();
        pointAt(toX, toY);
        const int64_t deadline = startUs + int64_t{SHOW_TIMEOUT_MS} * 1000;
        bool shown = false;
        while (!shown && timing::nowUs() < deadline) {
            shown = outlinedTile(toX, toY, board::at(codes, toX, toY));
        }
        if (shown) {
            figures.hoverMs.push_back(static_cast<double>(timing::nowUs() - startUs) / 1000.0);
        } else {
            ++figures.failures;
        }
        fromX = toX;
        fromY = toY;
    }
}

// One session per program: its start-ups, then hovers and idle on the last one started.
void measure(const Program& program, const Settings& settings, Figures& figures) {
    std::string error;
    if (!wayland_session::startCompositor(wayland_session::Compositor::SwayOnX11, SCALE, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        ++figures.failures;
        return;
    }
    for (int32_t run = 0; run < settings.startRuns; ++run) {
        wayland_session::movePointerOff();
        const double ms = startAndWait(program);
        if (ms < 0) {
            ++figures.failures;
        } else {
            figures.startMs.push_back(ms);
        }
        if (run + 1 < settings.startRuns) {
            wayland_session::endGame();
        }
    }
    board::Grid codes{};
    if (!wayland_session::running() || !readBoard(codes)) {
        ++figures.failures;
        wayland_session::stop();
        return;
    }
    measureHovers(settings, codes, figures);
    pointAt((N + 1) / 2, (N + 1) / 2);
    const pid_t pid = wayland_session::gameProcess();
    figures.onBoard = process::sampleIdle({pid}, IDLE_ENTRY_MS, settings.idleSeconds)[0];
    wayland_session::movePointerOff();
    figures.outside = process::sampleIdle({pid}, IDLE_ENTRY_MS, settings.idleSeconds)[0];
    wayland_session::stop();
}

void row(const char* label, double game, double floor, const char* target, bool met) {
    std::printf("| %-44s | %9.2f | %9.2f | %-10s | %-4s |\n", label, game, floor, target,
                std::isnan(game) || std::isnan(floor) ? "?" : (met ? "yes" : "NO"));
}

}  // namespace

int run(bool smoke) {
    const Settings& settings = smoke ? SMOKE : FULL;
    const Program programs[] = {{"corvane", ""}, {"floor", FLOOR_BINARY}};
    Figures figures[2];
    for (size_t i = 0; i < 2; ++i) {
        measure(programs[i], settings, figures[i]);
    }
    const Figures& game = figures[0];
    const Figures& floor = figures[1];
    std::printf(
        "native Wayland clients under sway 1.7 (X11 back end, pixman), output scale %d; "
        "samples: %d start-ups each, %zu/%zu hovers, idle windows of %d s%s\n\n",
        SCALE, settings.startRuns, game.hoverMs.size(), floor.hoverMs.size(), settings.idleSeconds,
        smoke ? " (smoke run)" : "");
    std::printf("| %-44s | %9s | %9s | %-10s | %-4s |\n", "figure", "corvane", "floor", "target",
                "met");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(12, '-').c_str(),
                std::string(6, '-').c_str());
    const double gameStart = median(game.startMs);
    const double floorStart = median(floor.startMs);
    row("Wayland start-up, median (ms)", gameStart, floorStart, "<= x1.2",
        gameStart <= 1.2 * floorStart);
    const double gameHover = median(game.hoverMs);
    const double floorHover = median(floor.hoverMs);
    row("Wayland hover latency, median (ms)", gameHover, floorHover, "<= +1",
        gameHover <= floorHover + 1.0);
    const double gameHover95 = percentile(game.hoverMs, 0.95);
    const double floorHover95 = percentile(floor.hoverMs, 0.95);
    row("Wayland hover latency, 95th percentile (ms)", gameHover95, floorHover95, "<= +2",
        gameHover95 <= floorHover95 + 2.0);
    row("Wayland idle CPU, on board, schedstat (%)", game.onBoard.exactPercent,
        floor.onBoard.exactPercent, "<= 0.5", game.onBoard.exactPercent <= 0.5);
    row("Wayland idle CPU, outside, schedstat (%)", game.outside.exactPercent,
        floor.outside.exactPercent, "<= 0.5", game.outside.exactPercent <= 0.5);
    row("Wayland idle wake-ups/s, on board", game.onBoard.wakeUps, floor.onBoard.wakeUps,
        "<= floor", game.onBoard.wakeUps <= floor.onBoard.wakeUps);
    row("Wayland idle wake-ups/s, outside", game.outside.wakeUps, floor.outside.wakeUps, "<= floor",
        game.outside.wakeUps <= floor.outside.wakeUps);
    const int32_t failures = game.failures + floor.failures;
    if (failures > 0) {
        std::printf("\n%d measurement(s) failed or timed out\n", failures);
        return 1;
    }
    return 0;
}

}  // namespace wayland_bench
