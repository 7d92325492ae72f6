#include "bench/phone.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "control/control.h"
#include "screen/surface.h"
#include "tools/xharness/browser.h"
#include "tools/xharness/devtools.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"

namespace phone_bench {
namespace {

constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t SCREEN_WIDTH = 390;
constexpr int32_t SCREEN_HEIGHT = 844;
constexpr double RATIO = 3.0;
// Bounds: a page to show its board, an outline to show after input.
constexpr int32_t LOAD_MS = 20000;
constexpr int32_t SHOW_MS = 5000;
// The bench asks the page this often; the times are the page's own, so polling only has to
// be sparse enough to leave the page's thread to the page.
constexpr int32_t POLL_MS = 25;
// A finger held this long on the glass: a tap, not a press.
constexpr int32_t TAP_MS = 60;
// Between samples: the last outline's frame is out, and the page is idle.
constexpr int32_t SETTLE_MS = 300;
// Before idle timers are counted: the deal's pause (200 ms) and the worker's install are over.
constexpr int32_t IDLE_SETTLE_MS = 2000;

constexpr target::Target PHONE = {.program = target::Program::Phone};

struct Page {
    const char* path;  // under the served root
    bool touch;        // tapped by a finger, or hovered by the mouse
};
constexpr Page GAME = {"/page/", true};
constexpr Page FLOOR = {"/floor/", false};

// Installed in every document before its own scripts. The wrapper sees each canvas update's
// pixels: it notes when every tile's middle shows a tile colour (the dealt board) and, once
// `target` is armed and input came, when the target pixel first shows nearer the outline's
// colour than the fill's. Canvas pixels are device pixels at the page's scale in quarters
// (the floor's canvas stays at one pixel per frame pixel).
std::string probeScript() {
    std::ostringstream cells;
    for (int32_t y = 1; y <= N; ++y) {
        for (int32_t x = 1; x <= N; ++x) {
            cells << (cells.tellp() > 0 ? "," : "") << "[" << readback::cellMiddle(x) << ","
                  << readback::cellMiddle(y) << "]";
        }
    }
    std::ostringstream tiles;
    for (int32_t h = 1; h <= board::COLOUR_COUNT; ++h) {
        tiles << (h > 1 ? "," : "") << readback::paletteRgb(board::colourCode(h));
    }
    return "(() => {"
           " const CELLS = [" +
           cells.str() +
           "];"
           " const TILES = [" +
           tiles.str() +
           "];"
           " const WIDTH = " +
           std::to_string(control::WINDOW_WIDTH) +
           ";"
           " const near = (p, q) => { let d = 0; for (const s of [0, 8, 16]) {"
           "  const e = ((p >> s) & 255) - ((q >> s) & 255); d += e * e; } return d; };"
           " const b = window.__bench = {board: -1, seen: CELLS.map(() => -1), target: null,"
           "  start: -1, shown: -1, near: near,"
           "  scale: c => Math.round(4 * c.width / WIDTH) / 4};"
           " const put = CanvasRenderingContext2D.prototype.putImageData;"
           " CanvasRenderingContext2D.prototype.putImageData = function (image, x, y) {"
           "  const result = put.apply(this, arguments);"
           "  const now = performance.now();"
           "  const s = b.scale(this.canvas);"
           "  const at = (fx, fy) => {"
           "   const cx = Math.floor((fx + 0.5) * s) - x; const cy = Math.floor((fy + 0.5) * s) - "
           "y;"
           "   if (cx < 0 || cy < 0 || cx >= image.width || cy >= image.height) return -1;"
           "   const i = 4 * (cy * image.width + cx);"
           "   return (image.data[i] << 16) | (image.data[i + 1] << 8) | image.data[i + 2]; };"
           "  if (b.board < 0) {"
           "   let whole = true;"
           "   CELLS.forEach((c, k) => { const p = at(c[0], c[1]); if (p >= 0) b.seen[k] = p;"
           "    whole = whole && TILES.includes(b.seen[k]); });"
           "   if (whole) b.board = now; }"
           "  const t = b.target;"
           "  if (t && b.start >= 0 && b.shown < 0) {"
           "   const p = at(t.x, t.y);"
           "   if (p >= 0 && near(p, t.ring) < near(p, t.fill)) b.shown = now; }"
           "  return result; };"
           " const input = () => { if (b.target && b.start < 0) b.start = performance.now(); };"
           " addEventListener('touchstart', input, {capture: true, passive: true});"
           " addEventListener('mousemove', input, {capture: true, passive: true});"
           "})();";
}

bool call(const std::string& method, const nlohmann::json& params) {
    nlohmann::json result;
    std::string error;
    if (!devtools::call(method, params, result, error)) {
        std::fprintf(stderr, "bench: %s: %s\n", method.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The tab driven: the phone's screen, touch, and the probe in every new document.
bool setUpTab() {
    if (!call("Page.enable", nullptr)) {
        return false;
    }
    std::string error;
    if (!devtools::emulateScreen(SCREEN_WIDTH, SCREEN_HEIGHT, RATIO, false, error)) {
        std::fprintf(stderr, "bench: the phone's screen: %s\n", error.c_str());
        return false;
    }
    return call("Page.addScriptToEvaluateOnNewDocument", {{"source", probeScript()}});
}

// A fresh browser with a fresh profile, its tab set up.
bool startBrowser() {
    target::Options options;
    options.deviceRatio = RATIO;
    target::Process process;
    std::string error;
    if (!target::launch(PHONE, options, process, error) ||
        !devtools::start(process.pid, process.commands, process.replies, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return false;
    }
    return setUpTab();
}

void stopBrowser() {
    devtools::stop();
    target::cleanUp();
}

bool navigate(const std::string& address) {
    std::string error;
    if (!devtools::navigate(address, error)) {
        std::fprintf(stderr, "bench: loading %s: %s\n", address.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The wall clock in milliseconds, as the page's performance.timeOrigin counts it.
double epochMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Waits for the whole dealt board: the milliseconds from `sentMs` (the wall clock when the
// navigation was asked for) to the canvas update that completed it, or -1 on time-out.
double waitForBoard(double sentMs) {
    const int64_t deadline = timing::nowMs() + LOAD_MS;
    while (timing::nowMs() < deadline) {
        const double ms = devtools::evaluateNumber(
            "window.__bench && __bench.board >= 0 ? performance.timeOrigin + __bench.board : -1");
        if (ms >= 0) {
            return ms - sentMs;
        }
        timing::sleepMs(POLL_MS);
    }
    std::fprintf(stderr, "bench: no dealt board on the phone's screen\n");
    return -1.0;
}

// Opens the page in a fresh browser and waits for its board; false on failure.
bool openPage(const std::string& root, const Page& page) {
    std::string error;
    const std::string address = browser::pageAddress(root, page.path, error);
    if (address.empty()) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return false;
    }
    if (!startBrowser()) {
        return false;
    }
    const double sentMs = epochMs();
    return navigate(address) && waitForBoard(sentMs) >= 0;
}

// Waits until the page's service worker controls it: it has every file then.
bool controlled() {
    return devtools::evaluateString(
               "navigator.serviceWorker.ready.then(() => new Promise(r => {"
               " const check = () => navigator.serviceWorker.controller ? r('controlled')"
               " : setTimeout(check, 50); check(); }))") == "controlled";
}

// One start-up from the server on a first visit, then one from the worker's cache in a new
// tab with the server gone; false where either fails.
bool measureStart(const std::string& root, Figures& figures) {
    std::string error;
    const std::string address = browser::pageAddress(root, GAME.path, error);
    if (address.empty()) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return false;
    }
    bool done = startBrowser();
    double sentMs = epochMs();
    done = done && navigate(address);
    const double served = done ? waitForBoard(sentMs) : -1.0;
    done = served >= 0 && controlled();
    browser::stopServing();
    // A reload would keep the old document's tab; a player closes the page and opens it.
    done = done && devtools::newTab(error) && setUpTab();
    sentMs = epochMs();
    done = done && navigate(address);
    const double cached = done ? waitForBoard(sentMs) : -1.0;
    stopBrowser();
    if (served < 0 || cached < 0) {
        return false;
    }
    figures.serverStartMs.push_back(served);
    figures.cacheStartMs.push_back(cached);
    return true;
}

// Each cell's code as the dealt board showed it, from the probe's tile middles.
bool readCodes(board::Grid& codes) {
    std::istringstream seen(devtools::evaluateString("__bench.seen.join(' ')"));
    for (int32_t y = 1; y <= N; ++y) {
        for (int32_t x = 1; x <= N; ++x) {
            uint32_t rgb = 0;
            if (!(seen >> rgb)) {
                return false;
            }
            codes[static_cast<size_t>(x)][static_cast<size_t>(y)] = -1;
            for (int32_t h = 1; h <= board::COLOUR_COUNT; ++h) {
                if (readback::paletteRgb(board::colourCode(h)) == rgb) {
                    codes[static_cast<size_t>(x)][static_cast<size_t>(y)] = board::colourCode(h);
                }
            }
        }
    }
    return readback::full(codes);
}

// Input on a cell's tile until its outline's canvas update: the page's milliseconds, or -1.
double sample(const Page& page, const board::Grid& codes, const double box[3], int32_t x,
              int32_t y) {
    const int32_t code = board::at(codes, x, y);
    const int32_t ringX = board::cellToPixel(x) + readback::RING;
    const int32_t ringY = board::cellToPixel(y) + readback::TILE / 2;
    const std::string arm =
        "(() => { const b = __bench; b.start = -1; b.shown = -1;"
        " b.target = {x: " +
        std::to_string(ringX) + ", y: " + std::to_string(ringY) +
        ", ring: " + std::to_string(readback::paletteRgb(code + readback::OUTLINE_OFFSET)) +
        ", fill: " + std::to_string(readback::paletteRgb(code)) + "}; return 1; })()";
    if (devtools::evaluateNumber(arm) != 1) {
        return -1.0;
    }
    const double perPixel = box[2] / control::WINDOW_WIDTH;
    const double cssX = box[0] + (readback::cellMiddle(x) + 0.5) * perPixel;
    const double cssY = box[1] + (readback::cellMiddle(y) + 0.5) * perPixel;
    if (!(page.touch ? devtools::tap(cssX, cssY, TAP_MS) : devtools::mouseMove(cssX, cssY))) {
        return -1.0;
    }
    const int64_t deadline = timing::nowMs() + SHOW_MS;
    while (timing::nowMs() < deadline) {
        const double ms = devtools::evaluateNumber(
            "__bench.shown >= 0 && __bench.start >= 0 ? __bench.shown - __bench.start : -1");
        if (ms >= 0) {
            return ms;
        }
        timing::sleepMs(POLL_MS);
    }
    return -1.0;
}

// Whether the canvas itself shows the last target's outline now.
bool outlineOnCanvas() {
    return devtools::evaluateString(
               "(() => { const b = __bench; const t = b.target;"
               " const c = document.getElementById('canvas'); const s = b.scale(c);"
               " const d = c.getContext('2d').getImageData(Math.floor((t.x + 0.5) * s),"
               "  Math.floor((t.y + 0.5) * s), 1, 1).data;"
               " const p = (d[0] << 16) | (d[1] << 8) | d[2];"
               " return b.near(p, t.ring) < b.near(p, t.fill) ? 'outlined' : 'not'; })()") ==
           "outlined";
}

// `samples` inputs on the page, each on a tile of another colour than the last (so of
// another group, and never the outlined one, which a second tap would remove), the cells
// drawn from a fixed seed; the failures are counted.
std::vector<double> measureInput(const std::string& root, const Page& page, int32_t samples,
                                 int32_t& failures) {
    std::vector<double> ms;
    board::Grid codes{};
    if (!openPage(root, page) || !readCodes(codes)) {
        ++failures;
        stopBrowser();
        return ms;
    }
    std::istringstream numbers(devtools::evaluateString(
        "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
        " return [r.left, r.top, r.width].join(' '); })()"));
    double canvasBox[3] = {0, 0, 0};
    if (!(numbers >> canvasBox[0] >> canvasBox[1] >> canvasBox[2]) || canvasBox[2] <= 0) {
        ++failures;
        stopBrowser();
        return ms;
    }
    surface::seedRandom(1.0);
    int32_t lastCode = -1;
    for (int32_t i = 0; i < samples; ++i) {
        int32_t x = 0;
        int32_t y = 0;
        do {
            x = static_cast<int32_t>(surface::nextRandom() * N) + 1;
            y = static_cast<int32_t>(surface::nextRandom() * N) + 1;
        } while (board::at(codes, x, y) == lastCode);
        lastCode = board::at(codes, x, y);
        timing::sleepMs(SETTLE_MS);
        const double took = sample(page, codes, canvasBox, x, y);
        took < 0 ? ++failures : (ms.push_back(took), 0);
    }
    timing::sleepMs(SETTLE_MS);
    if (!outlineOnCanvas()) {
        std::fprintf(stderr, "bench: the last outline is not on the canvas (%s)\n", page.path);
        ++failures;
    }
    stopBrowser();
    return ms;
}

// Timer callbacks a second in a page left idle: the game's once its deal and the deal's
// pause are over, or a blank page; NaN where the page fails.
double idleTimerCallbacks(const std::string& root, const Page* page, int32_t seconds) {
    std::string error;
    const std::string address =
        page == nullptr ? "about:blank" : browser::pageAddress(root, page->path, error);
    if (address.empty() || !startBrowser() || !devtools::countTimerCallbacks(error) ||
        !navigate(address) || (page != nullptr && waitForBoard(epochMs()) < 0)) {
        std::fprintf(stderr, "bench: idle timers: %s\n", error.c_str());
        stopBrowser();
        return NAN;
    }
    timing::sleepMs(IDLE_SETTLE_MS);
    const double before = devtools::timerCallbacks();
    timing::sleepMs(seconds * 1000);
    const double perSecond = (devtools::timerCallbacks() - before) / seconds;
    stopBrowser();
    return perSecond;
}

}  // namespace

Figures measure(const std::string& root, int32_t startRuns, int32_t samples, int32_t idleSeconds) {
    Figures figures;
    for (int32_t run = 0; run < startRuns; ++run) {
        if (!measureStart(root, figures)) {
            ++figures.failures;
        }
    }
    figures.tapMs = measureInput(root, GAME, samples, figures.failures);
    figures.floorHoverMs = measureInput(root, FLOOR, samples, figures.failures);
    figures.gameTimersPerSecond = idleTimerCallbacks(root, &GAME, idleSeconds);
    figures.blankTimersPerSecond = idleTimerCallbacks(root, nullptr, idleSeconds);
    for (const double perSecond : {figures.gameTimersPerSecond, figures.blankTimersPerSecond}) {
        if (std::isnan(perSecond)) {
            ++figures.failures;
        }
    }
    browser::stopServing();
    return figures;
}

}  // namespace phone_bench
