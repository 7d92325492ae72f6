// The page on phone and tablet screens, in headless Chromium driven over its DevTools
// protocol: the frame fitted to the screen, play by touch, the page's buttons, installing and
// offline play, and what the page promises a player (no scrolling by keys, no menu on the
// right button, a sentence where WebAssembly is missing, no CPU in a hidden tab). The board
// is read back from the browser's screenshots, which come in device pixels, and checked
// against what the board code computes for it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "control/control.h"
#include "screen/host_scale.h"
#include "tests/fixtures.h"
#include "tests/groups.h"
#include "tests/window_helpers.h"
#include "tools/png/png.h"
#include "tools/xharness/browser.h"
#include "tools/xharness/canvas.h"
#include "tools/xharness/devtools.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"

namespace {

using board::Grid;
using nlohmann::json;
using window_helpers::Cell;
using window_helpers::distinctGroups;
using window_helpers::Group;
using window_helpers::hover;
using window_helpers::largestGroup;
using window_helpers::markFrom;
using window_helpers::mismatch;
using window_helpers::Play;
using window_helpers::removeOutlined;
using xserver::Image;

constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t FRAME_WIDTH = control::WINDOW_WIDTH;
constexpr int32_t FRAME_HEIGHT = control::WINDOW_HEIGHT;
constexpr int32_t TILE = readback::TILE;
constexpr int32_t RING = readback::RING;

// Bounds: the page's first frame, a change to show after input, a page to load.
constexpr int32_t SHOW_MS = 15000;
constexpr int32_t LOAD_MS = 20000;
constexpr int32_t POLL_MS = 50;
// A finger held this long on the glass: a tap, not a press.
constexpr int32_t TAP_MS = 60;

// A page script whose promise gives "true" once `condition` holds, checked at each of the
// page's animation frames, or "false" once SHOW_MS has passed without.
std::string untilTrue(const std::string& condition) {
    return "new Promise(r => { const t0 = performance.now(); const check = () => (" + condition +
           ") ? r('true') : performance.now() - t0 > " + std::to_string(SHOW_MS) +
           " ? r('false') : requestAnimationFrame(check); check(); })";
}

// A frame pixel below the board, right of the legend's boxes: off the board and off any text.
constexpr int32_t OFF_BOARD_X = FRAME_WIDTH - 20;
constexpr int32_t OFF_BOARD_Y = (fixtures::LEGEND_TOP + fixtures::LEGEND_BOTTOM) / 2;

// A phone or tablet screen: CSS pixels and the device-pixel ratio; and the scale the page
// fits the frame at there, in device pixels per frame pixel in quarters.
struct Screen {
    const char* name;
    int32_t width;
    int32_t height;
    double ratio;
    bool landscape;
    int32_t quarters;
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

constexpr Screen SCREENS[] = {
    {"Phone390x844Ratio3", 390, 844, 3.0, false, 9},
    {"Phone412x915Ratio2625", 412, 915, 2.625, false, 8},
    {"Landscape844x390Ratio3", 844, 390, 3.0, true, 7},
    {"Tablet768x1024Ratio2", 768, 1024, 2.0, false, 8},
};

// The frame's pixels as the board reader takes them.
readback::Pixels pixelsOf(const Image& frame) {
    return [&frame](int32_t x, int32_t y) { return xserver::pixel(frame, x, y); };
}

// The tiles and outlines a frame shows; false where the board does not read.
bool tilesOf(const Image& frame, Grid& codes, Grid& outlines) {
    return readback::readTiles(pixelsOf(frame), codes, outlines);
}

// ---- The page's server ----------------------------------------------------------------

// The address of a page folder served on 127.0.0.1: the one call to the harness's server.
std::string servedAddress(const std::string& folder, std::string& error) {
    return browser::pageAddress(folder, "/", error);
}

std::string builtPage() {
    return target::pageFolder();
}

// ---- Reading the frame back from a screenshot -------------------------------------------

// Where the frame shows in the screenshot, in device pixels, and the frame read back.
struct Shown {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    double scale = 0;  // device pixels per frame pixel
    bool whole = false;
    Image frame;         // FRAME_WIDTH x FRAME_HEIGHT, one pixel per frame pixel
    std::string canvas;  // the canvas's pixels and the device pixels it takes
    std::string fault;
};

uint32_t paletteRgb(int32_t index) {
    return readback::paletteRgb(index);
}

// The palette colour nearest to `rgb`.
uint32_t nearestPaletteColour(uint32_t rgb) {
    uint32_t best = 0;
    int32_t bestDistance = 1 << 30;
    for (int32_t index = 0; index < 256; ++index) {
        const uint32_t entry = paletteRgb(index);
        int32_t distance = 0;
        for (int32_t shift : {0, 8, 16}) {
            const int32_t d = static_cast<int32_t>((rgb >> shift) & 255) -
                              static_cast<int32_t>((entry >> shift) & 255);
            distance += d * d;
        }
        if (distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}

// The device-pixel rectangle the canvas takes in the screenshot: from its middle outwards
// to the first pixel of the page's colour just outside its layout box (or the screen's
// edge). The layout box is only a guess: Chromium snaps the canvas to whole device pixels.
bool findFrame(const Image& shot, const std::vector<double>& box, double ratio, Shown& shown) {
    if (box.size() != 6 || box[2] <= 0 || box[3] <= 0) {
        shown.fault = "no canvas on the page";
        return false;
    }
    const int32_t middleX = static_cast<int32_t>((box[0] + box[2] / 2) * ratio);
    const int32_t middleY = static_cast<int32_t>((box[1] + box[3] / 2) * ratio);
    if (middleX < 0 || middleY < 0 || middleX >= shot.width || middleY >= shot.height) {
        shown.fault = "the canvas's middle is off the screen";
        return false;
    }
    const auto edge = [&](int32_t dx, int32_t dy, double guess) {
        const int32_t outsideX = dx == 0 ? middleX : static_cast<int32_t>(guess * ratio) + 4 * dx;
        const int32_t outsideY = dy == 0 ? middleY : static_cast<int32_t>(guess * ratio) + 4 * dy;
        const bool onScreen =
            outsideX >= 0 && outsideY >= 0 && outsideX < shot.width && outsideY < shot.height;
        const uint32_t outside = onScreen ? xserver::pixel(shot, outsideX, outsideY) : 0;
        int32_t x = middleX;
        int32_t y = middleY;
        while (x + dx >= 0 && y + dy >= 0 && x + dx < shot.width && y + dy < shot.height &&
               !(onScreen && xserver::pixel(shot, x + dx, y + dy) == outside)) {
            x += dx;
            y += dy;
        }
        return dx != 0 ? x : y;
    };
    shown.left = edge(-1, 0, box[0]);
    shown.top = edge(0, -1, box[1]);
    shown.width = edge(1, 0, box[0] + box[2]) - shown.left + 1;
    shown.height = edge(0, 1, box[1] + box[3]) - shown.top + 1;
    shown.scale = static_cast<double>(shown.width) / FRAME_WIDTH;
    // A size within a device pixel of a whole scale is meant as that scale.
    const int32_t whole = static_cast<int32_t>(std::lround(shown.scale));
    shown.whole = std::abs(shown.width - FRAME_WIDTH * whole) <= 1 &&
                  std::abs(shown.height - FRAME_HEIGHT * whole) <= 1;
    // Where the canvas's own pixels are not the device pixels it covers, the browser scales
    // them, which a failure had better say.
    shown.canvas = "the canvas's " + std::to_string(static_cast<int32_t>(box[4])) + " x " +
                   std::to_string(static_cast<int32_t>(box[5])) + " pixels show on " +
                   std::to_string(shown.width) + " x " + std::to_string(shown.height) +
                   " device pixels";
    if (std::abs(shown.height - FRAME_HEIGHT * shown.scale) > 1.0) {
        shown.fault = "out of proportion: " + shown.canvas;
        return false;
    }
    if (shown.whole &&
        (shown.width != FRAME_WIDTH * whole || shown.height != FRAME_HEIGHT * whole)) {
        shown.fault = "no whole scale: " + shown.canvas;
        return false;
    }
    return true;
}

size_t pixelAt(int32_t x, int32_t y) {
    return static_cast<size_t>(y) * FRAME_WIDTH + static_cast<size_t>(x);
}

// The frame pixel (x, y)'s device pixel: the one holding its block's middle. Where a frame
// pixel is two or more device pixels it lies wholly inside the block; at 1.75 at least 7/8
// of it does, so that its colour is nearest to the frame pixel's.
int32_t deviceX(const Shown& shown, double x) {
    return shown.left + static_cast<int32_t>(std::floor((x + 0.5) * shown.scale));
}
int32_t deviceY(const Shown& shown, double y) {
    return shown.top + static_cast<int32_t>(std::floor((y + 0.5) * shown.scale));
}

// At a whole scale every frame pixel must show as an exact block, and the frame is read
// from the blocks; at a fractional one each pixel is read from its block's middle as the
// nearest palette colour (tileInsidesExact checks what must be exact there).
bool readFrame(const Image& shot, Shown& shown) {
    if (shown.whole) {
        const int32_t s = shown.width / FRAME_WIDTH;
        int32_t x = 0;
        int32_t y = 0;
        if (!canvas::readBlocks(shot, shown.left, shown.top, s, FRAME_WIDTH, FRAME_HEIGHT,
                                shown.frame, x, y)) {
            shown.fault = "frame pixel " + std::to_string(x) + ", " + std::to_string(y) +
                          " is no exact " + std::to_string(s) + " x " + std::to_string(s) +
                          " block";
            return false;
        }
        return true;
    }
    shown.frame.width = FRAME_WIDTH;
    shown.frame.height = FRAME_HEIGHT;
    shown.frame.rgb.assign(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT, 0);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            shown.frame.rgb[pixelAt(x, y)] =
                nearestPaletteColour(xserver::pixel(shot, deviceX(shown, x), deviceY(shown, y)));
        }
    }
    return true;
}

// At a fractional scale: every device pixel wholly inside a tile's fill shows the fill's
// exact colour; only a pixel across an edge may be soft. The fill of an outlined tile is its
// inside within the ring; of any other tile, the whole tile.
std::string tileInsidesExact(const Image& shot, const Shown& shown) {
    Grid codes{};
    Grid outlines{};
    if (!tilesOf(shown.frame, codes, outlines)) {
        return "the board does not read";
    }
    for (int32_t cx = 1; cx <= N; ++cx) {
        for (int32_t cy = 1; cy <= N; ++cy) {
            const int32_t inset = board::at(outlines, cx, cy) == 1 ? RING + 1 : 0;
            const double from = board::cellToPixel(cx) + inset;
            const double to = board::cellToPixel(cx) + TILE - inset;
            const double fromY = board::cellToPixel(cy) + inset;
            const double toY = board::cellToPixel(cy) + TILE - inset;
            const uint32_t fill = paletteRgb(board::at(codes, cx, cy));
            const auto first = [&](double frameEdge, int32_t origin) {
                return origin + static_cast<int32_t>(std::ceil(frameEdge * shown.scale));
            };
            const auto last = [&](double frameEdge, int32_t origin) {
                return origin + static_cast<int32_t>(std::floor(frameEdge * shown.scale)) - 1;
            };
            for (int32_t y = first(fromY, shown.top); y <= last(toY, shown.top); ++y) {
                for (int32_t x = first(from, shown.left); x <= last(to, shown.left); ++x) {
                    if (xserver::pixel(shot, x, y) != fill) {
                        return "the inside of tile " + std::to_string(cx) + ", " +
                               std::to_string(cy) + " differs at device pixel " +
                               std::to_string(x) + ", " + std::to_string(y);
                    }
                }
            }
        }
    }
    return "";
}

// ---- The board -----------------------------------------------------------------------------

// Another tile of the group marked in `marks` than (x, y), or (x, y) for a lone tile.
void otherTile(const Grid& marks, int32_t& x, int32_t& y) {
    for (int32_t mx = N; mx >= 1; --mx) {
        for (int32_t my = N; my >= 1; --my) {
            if (board::at(marks, mx, my) == 1 && (mx != x || my != y)) {
                x = mx;
                y = my;
                return;
            }
        }
    }
}

bool dealt(const Image& frame) {
    Grid codes{};
    return readback::readCodes(pixelsOf(frame), codes) && readback::full(codes);
}

Grid codesOf(const Image& frame) {
    Grid codes{};
    readback::readCodes(pixelsOf(frame), codes);
    return codes;
}

// ---- The browser -------------------------------------------------------------------------

class PhoneBase : public ::testing::Test {
  protected:
    void TearDown() override {
        devtools::stop();
        target::cleanUp();
        for (const std::string& folder : folders) {
            std::filesystem::remove_all(folder);
        }
    }

    // Starts the browser with a tab set up for the screen.
    void startBrowser(const Screen& chosen) {
        screen = chosen;
        ASSERT_EQ(target::current().program, target::Program::Phone)
            << "registered for the phone target only";
        const std::string logFolder = browser::freshFolder("phone-log");
        ASSERT_NE(logFolder, "");
        folders.push_back(logFolder);
        logPath = logFolder + "/log";
        target::Options options;
        options.deviceRatio = screen.ratio;
        options.outputFile = options.errorFile = logPath;
        target::Process process;
        std::string error;
        ASSERT_TRUE(target::launch(target::current(), options, process, error)) << error;
        ASSERT_TRUE(devtools::start(process.pid, process.commands, process.replies, error))
            << error;
        ASSERT_NO_FATAL_FAILURE(setUpTab());
    }

    // The tab driven: the page's console and lifecycle reported, the screen's size and ratio
    // as a phone's, and touch.
    void setUpTab() {
        json result;
        std::string error;
        ASSERT_TRUE(devtools::call("Runtime.enable", nullptr, result, error)) << error;
        ASSERT_TRUE(devtools::call("Page.enable", nullptr, result, error)) << error;
        ASSERT_TRUE(devtools::emulateScreen(screen.width, screen.height, screen.ratio,
                                            screen.landscape, error))
            << error;
    }

    void navigate(const std::string& url) {
        std::string error;
        ASSERT_TRUE(devtools::navigate(url, error)) << "loading " << url << ": " << error;
    }

    // Serves the built page (or `folder`) and opens it, waiting for a dealt board.
    void openPage(const std::string& folder = builtPage()) {
        std::string error;
        address = servedAddress(folder, error);
        ASSERT_NE(address, "") << error;
        ASSERT_NO_FATAL_FAILURE(navigate(address));
        ASSERT_NO_FATAL_FAILURE(awaitDeal());
    }

    void awaitDeal() {
        const bool shown = waitFor(dealt, LOAD_MS);
        ASSERT_TRUE(shown) << "no dealt board: " << last.fault << "; console:\n"
                           << consoleText() << keptShot();
    }

    // Writes the last screenshot beside the test program, for a failure's message.
    std::string keptShot() const {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        std::vector<uint8_t> rgba;
        for (const uint32_t pixel : shot.rgb) {
            rgba.insert(rgba.end(),
                        {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                         static_cast<uint8_t>(pixel), 255});
        }
        const std::string path = "phone-" + name + ".png";
        return png::writeFile(path, png::encode(shot.width, shot.height, rgba))
                   ? "\nthe screen: " + path
                   : "";
    }

    // The canvas's layout box in CSS pixels (left, top, width, height) and its own size in
    // pixels (width, height).
    static std::vector<double> canvasBox() {
        const std::string box = devtools::evaluateString(
            "(() => { const c = document.getElementById('canvas');"
            " if (!c || c.hidden) return '';"
            " const r = c.getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height, c.width, c.height].join(' '); })()");
        std::vector<double> values;
        std::istringstream numbers(box);
        for (double value = 0; numbers >> value;) {
            values.push_back(value);
        }
        return values;
    }

    // Takes a screenshot and reads the frame from it into `last`; false with last.fault.
    bool look() {
        last = {};
        std::string error;
        if (!devtools::screenshot(shot, error)) {
            last.fault = error;
            return false;
        }
        return findFrame(shot, canvasBox(), screen.ratio, last) && readFrame(shot, last);
    }

    // Looks until the frame read back satisfies `holds`, for up to `timeoutMs`.
    bool waitFor(const std::function<bool(const Image&)>& holds, int32_t timeoutMs) {
        const int64_t deadline = timing::nowMs() + timeoutMs;
        for (;;) {
            if (look() && holds(last.frame)) {
                return true;
            }
            if (timing::nowMs() >= deadline) {
                return false;
            }
            timing::sleepMs(POLL_MS);
        }
    }

    // Waits until the frame shows `play`; on time-out says what differs.
    ::testing::AssertionResult shows(const Play& play, int32_t timeoutMs = SHOW_MS) {
        if (waitFor([&](const Image& frame) { return mismatch(pixelsOf(frame), play).empty(); },
                    timeoutMs)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << (last.fault.empty() ? mismatch(pixelsOf(last.frame), play) : last.fault) << "; "
               << last.canvas << keptShot();
    }

    // Waits until the game sleeps: `timed`, in a pause; else with no time limit, which it
    // does once it has taken all input sent so far and shown what came of it
    // (screen/host_platform_web.cpp says so in the page).
    static ::testing::AssertionResult sleeping(bool timed) {
        const std::string asleep =
            std::string("(s => String(!!s && s.wake != null && s.timed === ") +
            (timed ? "true" : "false") + "))(Module.corvaneSleep)";
        const int64_t deadline = timing::nowMs() + SHOW_MS;
        while (devtools::evaluateString(asleep) != "true") {
            if (timing::nowMs() >= deadline) {
                return ::testing::AssertionFailure()
                       << "the game never slept " << (timed ? "in a pause" : "without a limit");
            }
            timing::sleepMs(POLL_MS);
        }
        return ::testing::AssertionSuccess();
    }
    static ::testing::AssertionResult settled() { return sleeping(false); }

    // Once the game has settled, checks the frame still shows `play`: what was not to happen
    // did not.
    ::testing::AssertionResult staysAt(const Play& play) {
        ::testing::AssertionResult calm = settled();
        return calm ? shows(play, 0) : calm;
    }

    // The CSS-pixel position of frame pixel (x, y) in the viewport, as last seen.
    void cssOf(double x, double y, double& cssX, double& cssY) const {
        cssX = (last.left + (x + 0.5) * last.scale) / screen.ratio;
        cssY = (last.top + (y + 0.5) * last.scale) / screen.ratio;
    }

    void tapFrame(double x, double y) {
        double cssX = 0;
        double cssY = 0;
        cssOf(x, y, cssX, cssY);
        ASSERT_TRUE(devtools::tap(cssX, cssY, TAP_MS));
    }

    void tapCell(int32_t x, int32_t y) {
        tapFrame(readback::cellMiddle(x), readback::cellMiddle(y));
    }

    // Taps the page element with this id in its middle.
    void tapElement(const std::string& id) {
        const std::string box = devtools::evaluateString(
            "(() => { const e = document.getElementById(" + json(id).dump() +
            "); if (!e) return ''; const r = e.getBoundingClientRect();"
            " return (r.left + r.width / 2) + ' ' + (r.top + r.height / 2); })()");
        std::istringstream numbers(box);
        double x = 0;
        double y = 0;
        ASSERT_TRUE(numbers >> x >> y) << "no element #" << id << " on the page";
        ASSERT_TRUE(devtools::tap(x, y, TAP_MS));
    }

    // Reads the dealt board on the screen into a fresh model.
    void readDeal(Play& play) {
        ASSERT_TRUE(look()) << last.fault;
        play = {};
        play.codes = codesOf(last.frame);
        ASSERT_TRUE(readback::full(play.codes));
    }

    // Reads the dealt board into `play` and taps its largest group, which then shows outlined.
    void outlineLargestGroup(Play& play, Cell& group) {
        ASSERT_NO_FATAL_FAILURE(readDeal(play));
        group = largestGroup(play.codes);
        tapCell(group.x, group.y);
        hover(play, group);
        ASSERT_TRUE(shows(play));
    }

    // Reads the console's new messages, for up to `waitMs`, into consoleLog: devtools hands
    // each out once. Whether one of them has `text`.
    bool readConsole(const std::string& text, int32_t waitMs) {
        bool found = false;
        for (const devtools::ConsoleMessage& message : devtools::console(waitMs)) {
            consoleLog += message.type + ": " + message.text + "\n";
            found = found || message.text.find(text) != std::string::npos;
        }
        return found;
    }

    std::string consoleText() {
        readConsole("", 0);
        return consoleLog;
    }

    bool consoleHas(const std::string& text, int32_t timeoutMs) {
        const int64_t deadline = timing::nowMs() + timeoutMs;
        do {
            if (readConsole(text, POLL_MS)) {
                return true;
            }
        } while (timing::nowMs() < deadline);
        return false;
    }

    // Another tab in front hides the page's; `other` names it for showAgain.
    static void hideBehindAnotherTab(std::string& other) {
        json result;
        std::string error;
        ASSERT_TRUE(devtools::call("Target.createTarget", {{"url", "about:blank"}}, result, error,
                                   devtools::REPLY_MS, true))
            << error;
        other = result.value("targetId", "");
        ASSERT_TRUE(devtools::call("Target.activateTarget", {{"targetId", other}}, result, error,
                                   devtools::REPLY_MS, true))
            << error;
        ASSERT_EQ(devtools::evaluateString("document.visibilityState"), "hidden");
    }

    // Closes the tab in front, which shows the page's again.
    static void showAgain(const std::string& other) {
        json result;
        std::string error;
        ASSERT_TRUE(devtools::call("Target.closeTarget", {{"targetId", other}}, result, error,
                                   devtools::REPLY_MS, true))
            << error;
        ASSERT_EQ(devtools::evaluateString(
                      "new Promise(r => { const check = () => document.visibilityState === "
                      "'visible' ? r('visible') : setTimeout(check, 50); check(); })"),
                  "visible");
    }

    // Whether the page sits unzoomed and unscrolled.
    static std::string zoomAndScroll() {
        return devtools::evaluateString(
            "[visualViewport.scale, scrollX, scrollY, visualViewport.offsetLeft,"
            " visualViewport.offsetTop].join(' ')");
    }

    Screen screen = SCREENS[0];
    Image shot;
    Shown last;
    std::string address;
    std::string logPath;
    std::string consoleLog;  // every console message read in this test, a line each
    std::vector<std::string> folders;
};

class OnEachScreen : public PhoneBase, public ::testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startBrowser(GetParam())); }
};

// The phone screen the tests that do not depend on the screen run on.
class OnAPhone : public PhoneBase {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startBrowser(SCREENS[0])); }
};

constexpr const char* UNMOVED = "1 0 0 0 0";

// The frame's least share of the largest scale the screen alone would allow.
constexpr double LEAST_OF_LARGEST = 0.75;

// How long a hidden page is watched, after a moment for the browser to throttle it, and the
// most main-thread work it may do meanwhile: 1 ms a second. Measured here over 2 s: the
// game's page 0.2 to 0.7 ms hidden (9 to 11 ms shown and idle); a page spinning 2 ms on
// every timer 5 ms hidden, which Chromium throttles to one timer a second.
constexpr int32_t HIDDEN_SETTLE_MS = 500;
constexpr int32_t HIDDEN_MS = 3000;
constexpr double HIDDEN_TASK_SECONDS = 0.003;

// ---- Fit ---------------------------------------------------------------------------------

// The whole frame is on the screen with nothing to scroll sideways, no larger than one CSS
// pixel per frame pixel; at a whole scale each frame pixel is an exact block, at a
// fractional one the inside of every tile is exact.
TEST_P(OnEachScreen, TheFrameFitsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    const std::string room = devtools::evaluateString(
        "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
        " const d = document.documentElement;"
        " return [r.left >= 0, r.top >= 0, r.right <= d.clientWidth, r.bottom <= d.clientHeight,"
        " d.scrollWidth <= d.clientWidth, [r.left, r.top].every(x => Math.abs(x - Math.round(x))"
        " < 1 / 64), d.clientWidth].join(' '); })()");
    EXPECT_EQ(room, "true true true true true true " + std::to_string(screen.width))
        << "inside the viewport left, top, right, bottom; no sideways scrolling; on whole CSS"
           " pixels (within Chromium's layout step of 1/64); layout width";
    ASSERT_TRUE(look()) << last.fault;
    EXPECT_LE(last.scale, screen.ratio + 1e-9) << "more than one CSS pixel per frame pixel";
    // The heading, hint and buttons take some of the room, never most of it.
    const double largest = std::min({screen.ratio, screen.width * screen.ratio / FRAME_WIDTH,
                                     screen.height * screen.ratio / FRAME_HEIGHT});
    EXPECT_GE(last.scale, LEAST_OF_LARGEST * largest) << last.canvas;
    EXPECT_GE(last.left, 0);
    EXPECT_LE(last.left + last.width, screen.width * screen.ratio);
    EXPECT_LE(last.top + last.height, screen.height * screen.ratio);
    // The one scale the page fits the frame at on this screen, and the canvas's device pixels
    // as the program rounds them.
    EXPECT_EQ(devtools::evaluateNumber("Module.pageScaleQuarters"), screen.quarters);
    EXPECT_EQ(last.width, scale::deviceLength(FRAME_WIDTH, screen.quarters)) << last.canvas;
    EXPECT_EQ(last.height, scale::deviceLength(FRAME_HEIGHT, screen.quarters)) << last.canvas;
    const bool whole = screen.quarters % scale::QUARTERS_100 == 0;
    EXPECT_EQ(last.whole, whole) << last.canvas;
    if (!whole) {
        EXPECT_EQ(tileInsidesExact(shot, last), "") << last.canvas << keptShot();
    }
    Grid codes{};
    Grid outlines{};
    EXPECT_TRUE(tilesOf(last.frame, codes, outlines)) << "the board does not read: " << last.canvas;
    EXPECT_EQ(zoomAndScroll(), UNMOVED);
}

// ---- Taps ----------------------------------------------------------------------------------

// A tap outlines a group and reports it; a tap on another group switches the outline; a tap
// on the outlined group removes it, after which nothing is outlined; a lone tile and a tap
// off the board remove nothing; a dragged finger moves the outline. Nothing zooms or
// scrolls, even for quick double taps.
TEST_P(OnEachScreen, TapsOutlineSwitchAndRemoveGroups) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    Play play;
    ASSERT_NO_FATAL_FAILURE(readDeal(play));

    const std::vector<Group> found = distinctGroups(play.codes);
    std::vector<Cell> movable;
    for (const Group& group : found) {
        if (group.size >= 2) {
            movable.push_back(group.cell);
        }
    }
    ASSERT_GE(movable.size(), 2U) << "fewer than two groups to remove on the deal";
    const Cell first = movable.front();
    const Cell second = movable.back();

    tapCell(first.x, first.y);
    hover(play, first);
    ASSERT_TRUE(shows(play)) << "after a tap on a group";

    tapCell(second.x, second.y);
    hover(play, second);
    ASSERT_TRUE(shows(play)) << "after a tap on another group";

    // Any tile of the outlined group removes it.
    int32_t x = second.x;
    int32_t y = second.y;
    otherTile(play.marks, x, y);
    tapCell(x, y);
    removeOutlined(play);
    ASSERT_TRUE(shows(play)) << "after a tap on the outlined group";
    EXPECT_TRUE(staysAt(play)) << "something is outlined after the removal";

    // A lone tile outlines alone and is not removed by a second tap.
    Group lone = {{0, 0}, 0};
    for (const Group& group : distinctGroups(play.codes)) {
        if (group.size == 1 && lone.size == 0) {
            lone = group;
        }
    }
    ASSERT_EQ(lone.size, 1) << "no lone tile on the board";
    tapCell(lone.cell.x, lone.cell.y);
    hover(play, lone.cell);
    ASSERT_TRUE(shows(play)) << "after a tap on a lone tile";
    tapCell(lone.cell.x, lone.cell.y);
    EXPECT_TRUE(staysAt(play)) << "a second tap on a lone tile";

    // Off the board: the outline goes, the tiles stay.
    const Cell third = largestGroup(play.codes);
    tapCell(third.x, third.y);
    hover(play, third);
    ASSERT_TRUE(shows(play)) << "after a tap on a group";
    tapFrame(OFF_BOARD_X, OFF_BOARD_Y);
    hover(play, {board::pixelToCell(OFF_BOARD_X), board::pixelToCell(OFF_BOARD_Y)});
    EXPECT_TRUE(staysAt(play)) << "after a tap off the board";
    ASSERT_TRUE(look()) << last.fault;
    EXPECT_EQ(codesOf(last.frame), play.codes) << "a tap off the board removed tiles";

    // Two quick taps on one tile, as a double tap that would zoom a page.
    double cssX = 0;
    double cssY = 0;
    cssOf(readback::cellMiddle(third.x), readback::cellMiddle(third.y), cssX, cssY);
    ASSERT_TRUE(devtools::tap(cssX, cssY, TAP_MS));
    ASSERT_TRUE(devtools::tap(cssX, cssY, TAP_MS));
    ASSERT_TRUE(settled());
    EXPECT_EQ(zoomAndScroll(), UNMOVED) << "zoom, then scroll: x, y, viewport offsets";

    // A finger dragged from one group to another takes the outline with it. Both groups
    // are away from any outline the double tap left.
    ASSERT_TRUE(look()) << last.fault;
    play = {};
    Grid shownOutlines{};
    ASSERT_TRUE(tilesOf(last.frame, play.codes, shownOutlines));
    std::vector<Cell> now;
    for (const Group& group : distinctGroups(play.codes)) {
        if (group.size >= 2 && board::at(shownOutlines, group.cell.x, group.cell.y) == 0) {
            now.push_back(group.cell);
        }
    }
    ASSERT_GE(now.size(), 2U);
    double fromX = 0;
    double fromY = 0;
    double toX = 0;
    double toY = 0;
    cssOf(readback::cellMiddle(now.front().x), readback::cellMiddle(now.front().y), fromX, fromY);
    cssOf(readback::cellMiddle(now.back().x), readback::cellMiddle(now.back().y), toX, toY);
    ASSERT_TRUE(devtools::touchStart(fromX, fromY));
    Grid marks{};
    markFrom(play.codes, {now.front().x, now.front().y}, marks);
    EXPECT_TRUE(waitFor(
        [&](const Image& frame) {
            Grid codes{};
            Grid outlines{};
            return tilesOf(frame, codes, outlines) && outlines == marks;
        },
        SHOW_MS))
        << "no outline under the finger";
    constexpr int32_t STEPS = 8;
    for (int32_t step = 1; step <= STEPS; ++step) {
        ASSERT_TRUE(devtools::touchMove(fromX + (toX - fromX) * step / STEPS,
                                        fromY + (toY - fromY) * step / STEPS));
        ASSERT_TRUE(settled());
    }
    markFrom(play.codes, {now.back().x, now.back().y}, marks);
    EXPECT_TRUE(waitFor(
        [&](const Image& frame) {
            Grid codes{};
            Grid outlines{};
            return tilesOf(frame, codes, outlines) && outlines == marks && codes == play.codes;
        },
        SHOW_MS))
        << "the outline did not follow the finger";
    ASSERT_TRUE(devtools::touchEnd());
    EXPECT_EQ(zoomAndScroll(), UNMOVED);
}

// ---- A whole game ------------------------------------------------------------------------

// Largest group first, two taps a move, every tile, outline, count, info text and score
// compared after each tap; then the panel, and a tap on it deals a new game.
TEST_P(OnEachScreen, AWholeGameByTouchEndsWithThePanelAndATapDealsAgain) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    Play play;
    ASSERT_NO_FATAL_FAILURE(readDeal(play));
    int32_t moves = 0;
    while (groups::hasMoves(play.codes)) {
        SCOPED_TRACE("move " + std::to_string(moves + 1));
        ASSERT_LT(moves, N * N / 2) << "more moves than pairs of tiles";
        const Cell group = largestGroup(play.codes);
        tapCell(group.x, group.y);
        hover(play, group);
        ASSERT_TRUE(shows(play)) << "outlining";
        tapCell(group.x, group.y);
        removeOutlined(play);
        play.panel = !groups::hasMoves(play.codes);
        ASSERT_TRUE(shows(play)) << "removing";
        ++moves;
    }
    EXPECT_TRUE(staysAt(play)) << "the panel after " << moves << " moves";

    tapCell(N / 2 + 1, N / 2 + 1);
    EXPECT_TRUE(waitFor(
        [](const Image& frame) {
            Grid codes{};
            Grid outlines{};
            return tilesOf(frame, codes, outlines) && readback::full(codes);
        },
        SHOW_MS))
        << "no new game after a tap on the panel: " << last.fault;
}

// ---- The page's buttons --------------------------------------------------------------------

// The id of each of the page's buttons.
constexpr const char* DEAL_BUTTON = "deal";
constexpr const char* REPLAY_BUTTON = "replay";
constexpr const char* END_BUTTON = "end";

// New deal deals, Replay brings the deal back after a move, End ends the game as Esc does;
// a key typed after a button acts once, as the key alone.
TEST_P(OnEachScreen, TheButtonsDealReplayAndEnd) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    Play play;
    ASSERT_NO_FATAL_FAILURE(readDeal(play));
    const Grid first = play.codes;

    ASSERT_NO_FATAL_FAILURE(tapElement(DEAL_BUTTON));
    ASSERT_TRUE(waitFor([&](const Image& frame) { return dealt(frame) && codesOf(frame) != first; },
                        SHOW_MS))
        << "New deal dealt no new board: " << last.fault;
    ASSERT_NO_FATAL_FAILURE(readDeal(play));
    const Grid deal = play.codes;

    // Space after the button: one new deal, and no click on the button it left the focus on.
    ASSERT_EQ(devtools::evaluateString(
                  "(() => { window.corvaneClicks = 0; for (const id of ['deal', 'replay', 'end'])"
                  " document.getElementById(id).addEventListener('click',"
                  " () => ++window.corvaneClicks); return 'counting'; })()"),
              "counting");
    ASSERT_TRUE(devtools::typeKey(" "));
    ASSERT_TRUE(waitFor([&](const Image& frame) { return dealt(frame) && codesOf(frame) != deal; },
                        SHOW_MS))
        << "space after New deal dealt no new board";
    ASSERT_TRUE(settled());
    EXPECT_EQ(devtools::evaluateNumber("window.corvaneClicks"), 0)
        << "the space also pressed a button";
    ASSERT_NO_FATAL_FAILURE(readDeal(play));
    const Grid spaced = play.codes;

    // A move, then Replay: the deal again.
    const auto moveLargest = [&] {
        const Cell group = largestGroup(play.codes);
        tapCell(group.x, group.y);
        hover(play, group);
        ASSERT_TRUE(shows(play));
        tapCell(group.x, group.y);
        removeOutlined(play);
        ASSERT_TRUE(shows(play));
    };
    // The replay sets the score to 0, and the score line keeps the last until the next move;
    // the legend counts the deal's tiles again.
    const auto replayed = [&] {
        play.codes = spaced;
        play.marks = {};
        play.infoSize = -1;
        play.score = 0;
    };
    ASSERT_NO_FATAL_FAILURE(moveLargest());
    ASSERT_NO_FATAL_FAILURE(tapElement(REPLAY_BUTTON));
    replayed();
    ASSERT_TRUE(shows(play)) << "after Replay";

    // Another move, then "r" typed after the button: the deal again, and no button pressed.
    ASSERT_NO_FATAL_FAILURE(moveLargest());
    ASSERT_EQ(devtools::evaluateNumber("window.corvaneClicks = 0"), 0);
    ASSERT_TRUE(devtools::typeKey("r"));
    replayed();
    EXPECT_TRUE(shows(play)) << "after \"r\" typed after Replay";
    ASSERT_TRUE(settled());
    EXPECT_EQ(devtools::evaluateNumber("window.corvaneClicks"), 0) << "\"r\" also pressed a button";

    // End: the program ends with status 0 and the canvas makes way for the end page.
    ASSERT_NO_FATAL_FAILURE(tapElement(END_BUTTON));
    EXPECT_TRUE(consoleHas("corvane exited with status 0", SHOW_MS)) << consoleText();
    EXPECT_EQ(devtools::evaluateString(untilTrue(
                  "document.getElementById('canvas').getBoundingClientRect().width === 0")),
              "true")
        << "the canvas still shows after End";
}

// ---- The page's promises -----------------------------------------------------------------

// Space, the arrows, Page Down and End never scroll the page, even when it is taller than
// the screen.
TEST_P(OnEachScreen, KeysNeverScrollThePage) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    ASSERT_EQ(devtools::evaluateString("(() => { const s = document.createElement('div');"
                                       " s.style.height = '300vh'; s.style.width = '300vw';"
                                       " document.body.appendChild(s); return 'taller'; })()"),
              "taller");
    for (const char* key : {" ", "ArrowDown", "ArrowRight", "PageDown", "End", "ArrowUp"}) {
        SCOPED_TRACE(std::string("key \"") + key + "\"");
        ASSERT_TRUE(devtools::typeKey(key));
        // Two frames drawn after the key: a scroll it caused would have begun.
        EXPECT_EQ(devtools::evaluateString(
                      "new Promise(r => requestAnimationFrame(() => requestAnimationFrame("
                      "() => r([scrollX, scrollY].join(' ')))))"),
                  "0 0");
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, OnEachScreen, ::testing::ValuesIn(SCREENS),
                         [](const ::testing::TestParamInfo<Screen>& entry) {
                             return std::string(entry.param.name);
                         });

// A right press on the game is the game's: the page prevents the browser's menu.
TEST_F(OnAPhone, TheRightButtonOpensNoMenu) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    ASSERT_EQ(devtools::evaluateString(
                  "(() => { window.corvaneMenus = [];"
                  " window.addEventListener('contextmenu',"
                  " e => window.corvaneMenus.push(e.defaultPrevented)); return 'watching'; })()"),
              "watching");
    double x = 0;
    double y = 0;
    cssOf(readback::cellMiddle(N / 2 + 1), readback::cellMiddle(N / 2 + 1), x, y);
    ASSERT_TRUE(devtools::mouseClick(x, y, "right", TAP_MS));
    EXPECT_EQ(devtools::evaluateString(untilTrue("window.corvaneMenus.length > 0") +
                                       ".then(() => window.corvaneMenus.join(' '))"),
              "true")
        << "one context menu event, its default prevented";
}

// Where WebAssembly is missing the page says so in one sentence, on the page and in the
// console.
TEST_F(OnAPhone, WithoutWebAssemblyThePageSaysSo) {
    constexpr const char* SENTENCE =
        "This browser cannot run WebAssembly: open the page in a current browser.";
    json result;
    std::string error;
    ASSERT_TRUE(devtools::call("Page.addScriptToEvaluateOnNewDocument",
                               {{"source", "delete window.WebAssembly;"}}, result, error))
        << error;
    std::string served = servedAddress(builtPage(), error);
    ASSERT_NE(served, "") << error;
    ASSERT_NO_FATAL_FAILURE(navigate(served));
    EXPECT_TRUE(consoleHas(SENTENCE, SHOW_MS)) << consoleText();
    EXPECT_NE(devtools::evaluateString("document.body.innerText").find(SENTENCE),
              std::string::npos);
}

// Waits until the page's service worker is ready and serves the page.
constexpr const char* CONTROLLED =
    "navigator.serviceWorker.ready.then(() => new Promise(r => {"
    " const check = () => navigator.serviceWorker.controller ? r('controlled')"
    " : setTimeout(check, 50); check(); }))";

// The page can be installed, and once visited it starts with its server gone.
TEST_F(OnAPhone, ThePageInstallsAndStartsOfflineAfterOneVisit) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    json result;
    std::string error;
    ASSERT_TRUE(devtools::call("Page.getAppManifest", nullptr, result, error)) << error;
    EXPECT_NE(result.value("url", ""), "") << "no manifest";
    EXPECT_EQ(result.at("errors"), json::array()) << result;
    ASSERT_TRUE(devtools::call("Page.getInstallabilityErrors", nullptr, result, error)) << error;
    EXPECT_EQ(result.at("installabilityErrors"), json::array()) << result;

    // The worker has the files once it is ready and controls the page.
    EXPECT_EQ(devtools::evaluateString(CONTROLLED), "controlled");
    browser::stopServing();
    ASSERT_FALSE(browser::answers(address)) << "the page's server still answers";
    ASSERT_NO_FATAL_FAILURE(navigate(address));
    ASSERT_NO_FATAL_FAILURE(awaitDeal());
}

// The next version of a page folder: every file but the worker grows by a few bytes its
// kind allows (a custom section of a WebAssembly module, a comment, a blank line, bytes
// after a PNG's end), and the worker names another cache, as the build does for new files.
bool nextVersion(const std::string& folder, std::string& error) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "sw.js") {
            continue;
        }
        std::string extra = "\n";
        if (name.ends_with(".wasm")) {
            extra = std::string("\x00\x05\x04next", 7);
        } else if (name.ends_with(".js")) {
            extra = "\n// next version\n";
        } else if (name.ends_with(".html")) {
            extra = "<!-- next version -->\n";
        }
        std::ofstream(entry.path(), std::ios::app | std::ios::binary) << extra;
    }
    std::ifstream in(folder + "/sw.js", std::ios::binary);
    std::string worker((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t start = worker.find("'corvane-");
    const size_t end = start == std::string::npos ? start : worker.find('\'', start + 1);
    if (end == std::string::npos) {
        error = "sw.js names no cache 'corvane-...'";
        return false;
    }
    worker.insert(end, "-next");
    std::ofstream(folder + "/sw.js", std::ios::binary | std::ios::trunc) << worker;
    // The page server answers "not modified" while a file's time, in whole seconds, is not
    // after the one it last sent, and files changed within the second they were copied in
    // would go unseen: the new version's files are dated two seconds on.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::last_write_time(
            entry.path(), std::filesystem::last_write_time(entry) + std::chrono::seconds(2));
    }
    return true;
}

// Each file of the folder but the worker, with its size, one a line: as on the disk, and
// as the page is served them.
std::string sizesOnDisk(const std::string& folder) {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "sw.js") {
            lines.push_back(name + " " + std::to_string(entry.file_size()));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::string sizesServed(const std::string& folder) {
    json names = json::array();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "sw.js") {
            names.push_back(name);
        }
    }
    return devtools::evaluateString(
        "Promise.all(" + names.dump() +
        ".map(n => fetch(n).then(r => r.arrayBuffer()).then(b => n + ' ' + b.byteLength)))"
        ".then(lines => lines.sort().map(l => l + '\\n').join(''))");
}

// Waits until no service worker of the browser is waiting or activating, and one is active
// (ServiceWorker.workerVersionUpdated gives each version's latest state).
bool newWorkerActive() {
    json result;
    std::string error;
    if (!devtools::call("ServiceWorker.enable", nullptr, result, error)) {
        return false;
    }
    const int64_t deadline = timing::nowMs() + SHOW_MS;
    // Each event is handed out once: the states gather across the reads.
    std::map<std::string, std::string> states;
    do {
        for (const devtools::Event& event : devtools::events(POLL_MS)) {
            if (event.method == "ServiceWorker.workerVersionUpdated") {
                for (const json& version : event.params.at("versions")) {
                    states[version.at("versionId").get<std::string>()] =
                        version.at("status").get<std::string>();
                }
            }
        }
        bool active = false;
        bool pending = false;
        for (const auto& [id, state] : states) {
            active = active || state == "activated";
            pending = pending || state == "installed" || state == "activating";
        }
        if (active && !pending) {
            return true;
        }
    } while (timing::nowMs() < deadline);
    return false;
}

// A new version reaches a player whole: the page open while the new files arrive goes on
// with the old ones, and the next start has every new one.
TEST_F(OnAPhone, ANewVersionServesAllItsFiles) {
    const std::string folder = browser::freshFolder("page");
    ASSERT_NE(folder, "");
    folders.push_back(folder);
    std::filesystem::copy(builtPage(), folder, std::filesystem::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(openPage(folder));
    ASSERT_EQ(devtools::evaluateString(CONTROLLED), "controlled");
    const std::string before = sizesOnDisk(folder);
    ASSERT_EQ(sizesServed(folder), before);

    std::string error;
    ASSERT_TRUE(nextVersion(folder, error)) << error;
    const std::string after = sizesOnDisk(folder);
    ASSERT_NE(after, before);
    // The open page asks for the worker again; the new one fetches the new files.
    ASSERT_EQ(devtools::evaluateString(
                  "navigator.serviceWorker.getRegistration().then(r => {"
                  " const old = r.active; return r.update().then(() => new Promise(done => {"
                  " const check = () => !r.installing && (r.waiting || r.active !== old)"
                  " ? done('updated') : setTimeout(check, 50); check(); })); })"),
              "updated");
    EXPECT_EQ(sizesServed(folder), before) << "the open page was served new files";

    // Closed, and opened again once the new worker has taken over.
    ASSERT_TRUE(devtools::newTab(error)) << error;
    ASSERT_NO_FATAL_FAILURE(setUpTab());
    ASSERT_TRUE(newWorkerActive()) << "the new worker did not take over";
    ASSERT_NO_FATAL_FAILURE(navigate(address));
    ASSERT_NO_FATAL_FAILURE(awaitDeal());
    ASSERT_EQ(devtools::evaluateString(CONTROLLED), "controlled");
    EXPECT_EQ(sizesServed(folder), after) << "the next start was served old files";
}

// The page's main-thread work so far, in seconds (Performance.getMetrics' TaskDuration).
double taskSeconds() {
    json result;
    std::string error;
    if (!devtools::call("Performance.getMetrics", nullptr, result, error)) {
        return -1;
    }
    for (const json& metric : result.at("metrics")) {
        if (metric.at("name") == "TaskDuration") {
            return metric.at("value").get<double>();
        }
    }
    return -1;
}

// A hidden tab takes no CPU; shown again, the game carries on where it was.
TEST_F(OnAPhone, AHiddenTabUsesNoCpuAndCarriesOnWhenShown) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    Play play;
    Cell group{};
    ASSERT_NO_FATAL_FAILURE(outlineLargestGroup(play, group));

    json result;
    std::string error;
    ASSERT_TRUE(devtools::call("Performance.enable", nullptr, result, error)) << error;
    std::string other;
    ASSERT_NO_FATAL_FAILURE(hideBehindAnotherTab(other));
    timing::sleepMs(HIDDEN_SETTLE_MS);
    const double before = taskSeconds();
    ASSERT_GE(before, 0.0) << "no TaskDuration metric";
    timing::sleepMs(HIDDEN_MS);
    const double busy = taskSeconds() - before;
    EXPECT_LT(busy, HIDDEN_TASK_SECONDS) << "seconds of the page's work while hidden";

    ASSERT_NO_FATAL_FAILURE(showAgain(other));
    EXPECT_TRUE(shows(play)) << "shown again";
    tapCell(group.x, group.y);
    removeOutlined(play);
    EXPECT_TRUE(shows(play)) << "a tap after the tab was shown again";
}

// ---- The idle wait ------------------------------------------------------------------------

// The game sleeps with no timer while nothing happens; what it must react to wakes it. The
// changes below come without input (from the page's own script, or the browser), so a wait
// that sleeps through one leaves the frame as it was.

// How long an idle page is watched for timer callbacks.
constexpr int32_t IDLE_WATCH_MS = 2000;

TEST_F(OnAPhone, AnIdlePageRunsNoTimerCallbacks) {
    std::string error;
    ASSERT_TRUE(devtools::countTimerCallbacks(error)) << error;
    ASSERT_NO_FATAL_FAILURE(openPage());
    const double before = devtools::timerCallbacks();
    ASSERT_FALSE(std::isnan(before)) << "no counter in the page";
    timing::sleepMs(IDLE_WATCH_MS);
    EXPECT_EQ(devtools::timerCallbacks() - before, 0.0);

    // Input still wakes it: a tap outlines at once.
    Play play;
    Cell group{};
    ASSERT_NO_FATAL_FAILURE(outlineLargestGroup(play, group));
}

// Assigning the canvas's width or height, even the value it has, clears it, as does resetting
// its context: the game paints the whole frame again.
TEST_F(OnAPhone, ACanvasClearedFromOutsideIsPaintedAgain) {
    struct Clearing {
        const char* name;
        const char* script;
    };
    const Clearing clearings[] = {
        {"its width assigned", "c.width = c.width"},
        {"its height assigned", "c.height = c.height"},
        {"its context reset", "c.getContext('2d').reset()"},
    };
    ASSERT_NO_FATAL_FAILURE(openPage());
    Play play;
    ASSERT_NO_FATAL_FAILURE(readDeal(play));
    // Chromium replays the mouse's last move over a changed layout: let it rest off the board.
    double x = 0;
    double y = 0;
    cssOf(OFF_BOARD_X, OFF_BOARD_Y, x, y);
    ASSERT_TRUE(devtools::mouseMove(x, y));
    ASSERT_TRUE(staysAt(play));
    for (const Clearing& clearing : clearings) {
        SCOPED_TRACE(clearing.name);
        ASSERT_EQ(devtools::evaluateString(std::string("(() => { const c = "
                                                       "document.getElementById('canvas'); ") +
                                           clearing.script + "; return 'cleared'; })()"),
                  "cleared");
        EXPECT_TRUE(shows(play));
    }
}

// The keys of the page's buttons and a new scale reach the game as events that the page
// queues itself, with no input event of their own: each acts at once.
TEST_F(OnAPhone, KeysAndScalesThePageQueuesActAtOnce) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    Play play;
    ASSERT_NO_FATAL_FAILURE(readDeal(play));
    ASSERT_EQ(devtools::evaluateString("Module._corvanePageKey(32), 'queued'"), "queued");
    EXPECT_TRUE(waitFor(
        [&](const Image& frame) { return dealt(frame) && codesOf(frame) != play.codes; }, SHOW_MS))
        << "the space the page queued dealt no new board";

    // At 4 quarters a device pixel a frame pixel, the canvas has the frame's own size.
    const std::string scaled =
        "Module.pageScaleQuarters = 4, Module._corvanePageResized(), new Promise(r => {"
        " const c = document.getElementById('canvas'); const t0 = performance.now();"
        " const check = () => c.width === " +
        std::to_string(FRAME_WIDTH) + " || performance.now() - t0 > " + std::to_string(SHOW_MS) +
        " ? r(String(c.width)) : requestAnimationFrame(check); check(); })";
    EXPECT_EQ(devtools::evaluateString(scaled), std::to_string(FRAME_WIDTH))
        << "the canvas after the page's new scale";
}

// A pause begun in a hidden tab (where it sets no timer) ends once the tab is shown again: a
// space the page queues there deals, and after the deal's pause the game outlines the group
// under the mouse.
TEST_F(OnAPhone, APauseBegunInAHiddenTabEndsWhenItIsShown) {
    ASSERT_NO_FATAL_FAILURE(openPage());
    Play play;
    ASSERT_NO_FATAL_FAILURE(readDeal(play));
    const int32_t cell = N / 2 + 1;
    double x = 0;
    double y = 0;
    cssOf(readback::cellMiddle(cell), readback::cellMiddle(cell), x, y);
    ASSERT_TRUE(devtools::mouseMove(x, y));
    hover(play, {cell, cell});
    ASSERT_TRUE(shows(play));

    std::string other;
    ASSERT_NO_FATAL_FAILURE(hideBehindAnotherTab(other));
    ASSERT_EQ(devtools::evaluateString("Module._corvanePageKey(32), 'queued'"), "queued");
    // The game takes the key when the hidden tab's timers next run (at most once a second),
    // deals, and sleeps in the deal's pause.
    ASSERT_TRUE(sleeping(true));
    ASSERT_NO_FATAL_FAILURE(showAgain(other));
    EXPECT_TRUE(waitFor(
        [&](const Image& frame) {
            Grid codes{};
            Grid outlines{};
            return tilesOf(frame, codes, outlines) && readback::full(codes) &&
                   codes != play.codes && board::at(outlines, cell, cell) == 1;
        },
        SHOW_MS))
        << "no new deal with the group under the mouse outlined" << keptShot();
}

}  // namespace
