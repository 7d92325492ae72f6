/*
 * Finds the page's canvas and buttons in a browser window by grabbing the window's whole client
 * area and comparing its pixels with the page's background colour. waitForCanvas repeats grabs
 * until canvas::find matches or time runs out, findAtAnyScale tries one grab at several sizes, and
 * buttons walks down from the canvas to the row of buttons. Each call takes its own grab and no
 * state is kept between calls.
 */
#include "tools/xharness/page.h"

#include "tools/xharness/browser.h"
#include "tools/xharness/canvas.h"
#include "tools/xharness/timing.h"

namespace page {
namespace {

// The pause between grabs in waitForCanvas.
constexpr int32_t POLL_MS = 5;
// Below the canvas, the first row that holds anything but the page's background crosses
// the buttons' tops; this many pixels lower a row crosses each button once.
constexpr int32_t INTO_BUTTON = 6;

// The whole of the window as shown: the page around the canvas.
xserver::Image wholeWindow(xserver::WindowId window) {
    int32_t width = 0;
    int32_t height = 0;
    xserver::clientSize(window, width, height);
    return xserver::grab(window, 0, 0, width, height);
}

bool background(const xserver::Image& shot, int32_t x, int32_t y) {
    return xserver::pixel(shot, x, y) == browser::PAGE_BACKGROUND;
}

}  // namespace

bool waitForCanvas(xserver::WindowId window, int32_t width, int32_t height, int32_t timeoutMs,
                   int32_t& x, int32_t& y) {
    // The deadline is fixed once, and it is checked only after a grab, so even a timeoutMs of 0
    // gets one look.
    const int64_t deadline = timing::nowMs() + timeoutMs;
    for (;;) {
        const xserver::Image shot = wholeWindow(window);
        if (!shot.rgb.empty() &&
            canvas::find(shot, browser::PAGE_BACKGROUND, width, height, x, y)) {
            return true;
        }
        if (timing::nowMs() >= deadline) {
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

bool findAtAnyScale(xserver::WindowId window, int32_t frameWidth, int32_t frameHeight,
                    int32_t& quarters, int32_t& x, int32_t& y) {
    const xserver::Image shot = wholeWindow(window);
    // The scales are tried largest first, so the biggest match wins; a 320x240 frame at 3 quarters
    // is sought as 240x180. With no match, quarters ends at 0, or stays 4 when the grab was empty.
    for (quarters = 4; quarters >= 1 && !shot.rgb.empty(); --quarters) {
        if (canvas::find(shot, browser::PAGE_BACKGROUND, frameWidth * quarters / 4,
                         frameHeight * quarters / 4, x, y)) {
            return true;
        }
    }
    return false;
}

std::vector<std::array<int32_t, 2>> buttons(xserver::WindowId window, int32_t canvasX,
                                            int32_t canvasY) {
    const xserver::Image shot = wholeWindow(window);
    std::vector<std::array<int32_t, 2>> middles;
    if (shot.rgb.empty()) {
        return middles;
    }
    // Walks down column canvasX from the canvas's top, past the canvas's own non-background
    // pixels, to the first background row beneath it.
    int32_t below = canvasY;
    while (below < shot.height && !background(shot, canvasX, below)) {
        ++below;
    }
    // Stops at the first row past the canvas holding anything but background that also yields
    // buttons; the bound keeps the sampled row inside the image.
    for (int32_t y = below; y + INTO_BUTTON < shot.height && middles.empty(); ++y) {
        bool any = false;
        for (int32_t x = 0; x < shot.width && !any; ++x) {
            any = !background(shot, x, y);
        }
        if (!any) {
            continue;
        }
        const int32_t row = y + INTO_BUTTON;
        // Splits the sampled row into runs of non-background pixels; a run over x 100 to 139
        // leaves x at 140 and gives a middle of (100+140)/2 = 120, less canvasX.
        for (int32_t x = 0; x < shot.width;) {
            if (background(shot, x, row)) {
                ++x;
                continue;
            }
            const int32_t first = x;
            while (x < shot.width && !background(shot, x, row)) {
                ++x;
            }
            middles.push_back({(first + x) / 2 - canvasX, row - canvasY});
        }
    }
    return middles;
}

}  // namespace page
