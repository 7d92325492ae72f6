// The page as a browser's window shows it: where its canvas sits in the window, at one CSS
// pixel a frame pixel or at any scale of whole quarters, and where its buttons are under
// the canvas. Read from the window's pixels on the private X server, for the window tests
// and the benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/xharness/xserver.h"

namespace page {

// Waits until `timeoutMs` for the page's canvas of width x height pixels in `window`, shown
// once the program has drawn into it: true with its top-left in the window.
bool waitForCanvas(xserver::WindowId window, int32_t width, int32_t height, int32_t timeoutMs,
                   int32_t& x, int32_t& y);

// The canvas of a frame of frameWidth x frameHeight at any scale of whole quarters (1 to 4
// quarters of a pixel a frame pixel), framed by the page on every side, in one look at
// `window`: true with the quarters and its top-left in the window.
bool findAtAnyScale(xserver::WindowId window, int32_t frameWidth, int32_t frameHeight,
                    int32_t& quarters, int32_t& x, int32_t& y);

// The middles of the page's buttons in the row under the canvas at (canvasX, canvasY),
// left to right, relative to the canvas's top-left (below its bottom edge).
std::vector<std::array<int32_t, 2>> buttons(xserver::WindowId window, int32_t canvasX,
                                            int32_t canvasY);

}  // namespace page
