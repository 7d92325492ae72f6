#include "bench/web.h"

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/phone.h"
#include "bench/process.h"
#include "board/board.h"
#include "control/control.h"
#include "screen/surface.h"
#include "tools/xharness/browser.h"
#include "tools/xharness/page.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/subprocess.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"
#include "tools/xharness/xserver.h"

namespace web_bench {
namespace {

constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t WIDTH = control::WINDOW_WIDTH;
constexpr int32_t HEIGHT = control::WINDOW_HEIGHT;
constexpr int32_t TILE = readback::TILE;
constexpr int32_t RING = readback::RING;
constexpr int32_t SHOW_TIMEOUT_MS = 15000;
constexpr int32_t SETTLE_MS = 50;
// A fresh profile's own start-up work (the browser's, not the page's) is over by then.
constexpr int32_t IDLE_ENTRY_MS = 12000;
constexpr int32_t KILL_GRACE_MS = 2000;
// What a phone downloads of the page, served as it is and served compressed.
constexpr double RAW_LIMIT_KIB = 768;
constexpr double GZIP_LIMIT_KIB = 200;

struct Settings {
    int32_t startRuns;
    int32_t hoverSamples;
    int32_t idleSeconds;
    int32_t phoneStartRuns;  // of each kind: from the server, from the worker's cache
    int32_t taps;            // on the phone's screen, and as many floor hovers
};
constexpr Settings FULL = {7, 60, 10, 7, 40};
constexpr Settings SMOKE = {1, 3, 1, 1, 3};

struct Page {
    const char* name;
    const char* folder;   // under the served build folder
    const char* caption;  // the program's window caption, the page's title
};
constexpr Page GAME = {"corvane", "page", "corvane"};
constexpr Page FLOOR = {"floor", "floor", "floor"};

constexpr target::Target CHROMIUM = {.program = target::Program::Chromium};
constexpr target::Target FIREFOX = {.program = target::Program::Firefox};
constexpr target::Target WEBKIT = {.program = target::Program::WebKit};

struct Browser {
    target::Target target;
    pid_t pid = -1;
    xserver::WindowId window = 0;
    int32_t canvasX = 0;  // the canvas's top-left in the window
    int32_t canvasY = 0;
};

std::string servedRoot() {
    return std::filesystem::path(target::pageFolder()).parent_path().string();
}

Browser open(const target::Target& target, const std::string& address) {
    Browser browser;
    browser.target = target;
    target::Process process;
    std::string error;
    target::Options options;
    options.address = address;
    options.display = xserver::displayName();
    if (!target::launch(target, options, process, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
    }
    browser.pid = process.pid;
    return browser;
}

void close(Browser& browser) {
    if (browser.pid > 0) {
        subprocess::killAndReap(browser.pid, SIGKILL, KILL_GRACE_MS);
        browser.pid = -1;
    }
    target::cleanUp();
}

// The board on the canvas, once every one of its 225 tiles shows a tile colour.
bool boardDrawn(const Browser& browser) {
    const xserver::Image shot =
        xserver::grab(browser.window, browser.canvasX, browser.canvasY, WIDTH, HEIGHT);
    board::Grid codes{};
    return !shot.rgb.empty() &&
           readback::readCodes([&](int32_t x, int32_t y) { return xserver::pixel(shot, x, y); },
                               codes) &&
           readback::full(codes);
}

// Finds the page's window and its canvas, and waits for the whole board on it; the
// milliseconds from `startUs`, or -1 on time-out.
double waitForBoard(Browser& browser, const Page& page, int64_t startUs) {
    const std::string title = target::windowTitle(browser.target, page.caption);
    const int64_t deadline = startUs + int64_t{SHOW_TIMEOUT_MS} * 1000;
    while (timing::nowUs() < deadline) {
        if (browser.window == 0) {
            browser.window = xserver::findWindow(-1, title.c_str());
        }
        if (browser.window != 0) {
            // One look for the canvas at a time: the board is waited for here.
            if (page::waitForCanvas(browser.window, WIDTH, HEIGHT, 0, browser.canvasX,
                                    browser.canvasY) &&
                boardDrawn(browser)) {
                return static_cast<double>(timing::nowUs() - startUs) / 1000.0;
            }
        }
        timing::sleepMs(1);
    }
    return -1.0;
}

// A tile shown with its outline: ring in the outline colour, fill elsewhere.
bool outlined(const Browser& browser, int32_t x, int32_t y, int32_t code) {
    const xserver::Image tile =
        xserver::grab(browser.window, browser.canvasX + board::cellToPixel(x),
                      browser.canvasY + board::cellToPixel(y), TILE, TILE);
    if (tile.rgb.empty()) {
        return false;
    }
    const uint32_t fill = readback::paletteRgb(code);
    const uint32_t ring = readback::paletteRgb(code + readback::OUTLINE_OFFSET);
    return xserver::pixel(tile, 0, 0) == fill && xserver::pixel(tile, RING, RING) == ring &&
           xserver::pixel(tile, TILE / 2, TILE / 2) == fill;
}

void pointAt(const Browser& browser, int32_t x, int32_t y) {
    int32_t left = 0;
    int32_t top = 0;
    xserver::clientOrigin(browser.window, left, top);
    xserver::movePointerOnScreen(left + browser.canvasX + board::cellToPixel(x) + TILE / 2,
                                 top + browser.canvasY + board::cellToPixel(y) + TILE / 2);
}

// Hover latency: the pointer to a tile outside the lit cells, until its outline shows.
std::vector<double> measureHover(const Browser& browser, int32_t samples) {
    std::vector<double> ms;
    const xserver::Image shot =
        xserver::grab(browser.window, browser.canvasX, browser.canvasY, WIDTH, HEIGHT);
    board::Grid codes{};
    readback::readCodes([&](int32_t x, int32_t y) { return xserver::pixel(shot, x, y); }, codes);
    int32_t lastX = 0;
    int32_t lastY = 0;
    for (int32_t i = 0; i < samples; ++i) {
        int32_t x = 0;
        int32_t y = 0;
        // Away from the last cell, so that the game's group there is not already lit.
        do {
            x = static_cast<int32_t>(surface::nextRandom() * N) + 1;
            y = static_cast<int32_t>(surface::nextRandom() * N) + 1;
        } while (std::abs(x - lastX) + std::abs(y - lastY) < 4);
        timing::sleepMs(SETTLE_MS * 4);
        const int64_t startUs = timing::nowUs();
        pointAt(browser, x, y);
        const int32_t code = board::at(codes, x, y);
        while (!outlined(browser, x, y, code) &&
               timing::nowUs() - startUs < int64_t{SHOW_TIMEOUT_MS} * 1000) {
        }
        const double took = static_cast<double>(timing::nowUs() - startUs) / 1000.0;
        if (took < SHOW_TIMEOUT_MS) {
            ms.push_back(took);
        }
        lastX = x;
        lastY = y;
    }
    return ms;
}

// Every process under `root`, itself included.
std::vector<pid_t> processTree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        parents[static_cast<pid_t>(std::atoi(name.c_str()))] = parent;
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

// CPU of all the browser's processes over an idle window, as % of one core: each process
// that is there at the end, from its time at the start (0 for one started since). A
// process that ended within the window takes its time with it. A process's own count
// (utime and stime) keeps the time of its threads that ended: summed over the threads still
// there, WebKit's idle page came out below zero, the time of its ended threads lost.
double measureIdle(const Browser& browser, int32_t seconds) {
    timing::sleepMs(IDLE_ENTRY_MS);
    std::map<pid_t, double> before;
    for (const pid_t pid : processTree(browser.pid)) {
        before[pid] = process::cpuSeconds(pid);
    }
    timing::sleepMs(seconds * 1000);
    double used = 0.0;
    for (const pid_t pid : processTree(browser.pid)) {
        used += process::cpuSeconds(pid) - before[pid];
    }
    return 100.0 * used / seconds;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// A file's bytes gzipped at the best level, as a static host precompresses them; -1 where
// zlib fails.
long long gzippedBytes(const std::string& bytes) {
    z_stream stream{};
    constexpr int32_t GZIP_WINDOW_BITS = 15 + 16;  // the largest window, with a gzip header
    constexpr int32_t MEMORY_LEVEL = 8;            // zlib's default
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, MEMORY_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return -1;
    }
    std::vector<Bytef> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    const long long size = static_cast<long long>(stream.total_out);
    deflateEnd(&stream);
    return done ? size : -1;
}

struct FolderSize {
    double rawKiB = 0;
    double gzippedKiB = 0;
};

// Every file of the page's folder in KiB, as a static host sends it and compressed; NaN
// where one cannot be read or compressed.
FolderSize folderSize(const std::string& folder) {
    FolderSize size;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        if (!file) {
            return {NAN, NAN};
        }
        const std::string bytes{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
        const long long gzipped = gzippedBytes(bytes);
        if (gzipped < 0) {
            return {NAN, NAN};
        }
        size.rawKiB += static_cast<double>(bytes.size()) / 1024.0;
        size.gzippedKiB += static_cast<double>(gzipped) / 1024.0;
    }
    return size;
}

void row(const char* label, double game, double other, const char* comparison, bool met) {
    std::printf("| %-53s | %9.2f | %9.2f | %-22s | %-4s |\n", label, game, other, comparison,
                std::isnan(game) || std::isnan(other) ? "?" : (met ? "yes" : "NO"));
}

}  // namespace

int run(bool smoke) {
    const Settings& settings = smoke ? SMOKE : FULL;
    std::string error;
    if (!xserver::start(error, 100, target::screenHeight(CHROMIUM))) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 1;
    }
    const std::string root = servedRoot();
    const std::string base = browser::pageAddress(root, "/", error);
    if (base.empty()) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 1;
    }
    int32_t failures = 0;

    // Start-up in Chromium and in WebKit, alternating between the pages so slow phases hit
    // both.
    std::map<std::string, std::vector<double>> startMs;
    for (const target::Target& kind : {CHROMIUM, WEBKIT}) {
        for (int32_t run = 0; run < settings.startRuns; ++run) {
            for (const Page* page : {&GAME, &FLOOR}) {
                const int64_t startUs = timing::nowUs();
                Browser browser = open(kind, base + page->folder + "/");
                const double ms = waitForBoard(browser, *page, startUs);
                close(browser);
                ms < 0 ? ++failures : (startMs[target::name(kind) + page->name].push_back(ms), 0);
            }
        }
    }

    // Hover latency in Chromium, the same cells for both pages.
    std::map<const Page*, std::vector<double>> hoverMs;
    for (const Page* page : {&GAME, &FLOOR}) {
        surface::seedRandom(1.0);
        Browser browser = open(CHROMIUM, base + page->folder + "/");
        if (waitForBoard(browser, *page, timing::nowUs()) < 0) {
            ++failures;
        } else {
            hoverMs[page] = measureHover(browser, settings.hoverSamples);
        }
        close(browser);
    }

    // Idle CPU of all browser processes: the game, the floor and a blank page.
    std::map<std::string, double> idle;
    for (const target::Target& kind : {CHROMIUM, FIREFOX, WEBKIT}) {
        const std::string name = target::name(kind);
        for (const Page* page : {&GAME, &FLOOR}) {
            Browser browser = open(kind, base + page->folder + "/");
            if (waitForBoard(browser, *page, timing::nowUs()) < 0) {
                ++failures;
            } else {
                pointAt(browser, N / 2 + 1, N / 2 + 1);
                idle[std::string(name) + page->name] = measureIdle(browser, settings.idleSeconds);
            }
            close(browser);
        }
        Browser blank = open(kind, "about:blank");
        idle[std::string(name) + "blank"] = measureIdle(blank, settings.idleSeconds);
        close(blank);
    }
    xserver::stop();

    // On a phone's screen in headless Chromium: start-up from the server and from the
    // worker's cache with the server gone, and a tap's outline against the floor's hover.
    const phone_bench::Figures phone =
        phone_bench::measure(root, settings.phoneStartRuns, settings.taps, settings.idleSeconds);
    failures += phone.failures;

    const FolderSize gameSize = folderSize(root + "/" + GAME.folder);
    const FolderSize floorSize = folderSize(root + "/" + FLOOR.folder);
    std::printf(
        "samples: %d start-ups each, %zu/%zu hovers (corvane/floor), idle windows of %d s; "
        "phone: %zu/%zu start-ups (server/cache), %zu/%zu taps/floor hovers%s\n\n",
        settings.startRuns, hoverMs[&GAME].size(), hoverMs[&FLOOR].size(), settings.idleSeconds,
        phone.serverStartMs.size(), phone.cacheStartMs.size(), phone.tapMs.size(),
        phone.floorHoverMs.size(), smoke ? " (smoke run)" : "");
    std::printf("| %-53s | %9s | %9s | %-22s | %-4s |\n", "figure", "corvane", "other", "target",
                "met");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(55, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(24, '-').c_str(),
                std::string(6, '-').c_str());
    row("page files (KiB), other: floor page", gameSize.rawKiB, floorSize.rawKiB, "<= 768 KiB",
        gameSize.rawKiB <= RAW_LIMIT_KIB);
    row("page files gzipped (KiB), other: floor page", gameSize.gzippedKiB, floorSize.gzippedKiB,
        "<= 200 KiB", gameSize.gzippedKiB <= GZIP_LIMIT_KIB);
    for (const auto& [name, label] :
         {std::pair{"chromium", "Chromium"}, std::pair{"webkit", "WebKit"}}) {
        const double gameStart = median(startMs[std::string(name) + GAME.name]);
        const double floorStart = median(startMs[std::string(name) + FLOOR.name]);
        row((std::string(label) + " start-up, median (ms), other: floor").c_str(), gameStart,
            floorStart, "<= x1.2 floor", gameStart <= 1.2 * floorStart);
    }
    const double gameHover = median(hoverMs[&GAME]);
    const double floorHover = median(hoverMs[&FLOOR]);
    row("Chromium hover, median (ms), other: floor", gameHover, floorHover, "<= floor + 2 ms",
        gameHover <= floorHover + 2.0);
    for (const auto& [name, title] :
         {std::pair{"chromium", "Chromium"}, std::pair{"firefox", "Firefox"},
          std::pair{"webkit", "WebKit"}}) {
        const std::string browser = name;
        const double game = idle[browser + "corvane"];
        const double blank = idle[browser + "blank"];
        const std::string label = title + std::string(" idle CPU (%), other: blank page");
        row(label.c_str(), game, blank, "<= blank + 0.5", game <= blank + 0.5);
        const std::string floorLabel = title + std::string("   floor page idle CPU (%)");
        row(floorLabel.c_str(), idle[browser + "floor"], blank, "(for comparison)", true);
    }
    const double serverStart = median(phone.serverStartMs);
    const double cacheStart = median(phone.cacheStartMs);
    row("phone start-up from cache, median (ms), other: server", cacheStart, serverStart,
        "<= server", cacheStart <= serverStart);
    row("Chromium idle timer callbacks (/s), other: blank page", phone.gameTimersPerSecond,
        phone.blankTimersPerSecond, "<= blank page",
        phone.gameTimersPerSecond <= phone.blankTimersPerSecond);
    const double tap = median(phone.tapMs);
    const double phoneHover = median(phone.floorHoverMs);
    row("phone tap to outline, median (ms), other: floor hover", tap, phoneHover, "<= floor + 2 ms",
        tap <= phoneHover + 2.0);
    if (failures > 0) {
        std::printf("\n%d measurement(s) failed or timed out\n", failures);
        return 1;
    }
    return 0;
}

}  // namespace web_bench
