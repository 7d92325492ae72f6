// Finds a program's drawing area inside a bigger window, as a browser shows a page's canvas:
// a rectangle of known size, framed on every side by the page's background colour and with
// no pixel of that colour along its own edges. The page's background is a colour the
// program's palette does not have, so nothing the program draws can be taken for it.
#pragma once

#include <cstdint>

#include "tools/xharness/xserver.h"

namespace canvas {

// The top-left corner of the first width x height rectangle in `shot` that sits on
// `background` as described; false while there is none (not drawn yet, or gone).
bool find(const xserver::Image& shot, uint32_t background, int32_t width, int32_t height,
          int32_t& x, int32_t& y);

// The frame of width x height pixels that `shot` shows from (left, top) at `block` x `block`
// device pixels a frame pixel, as a desktop scale or a page's whole scale shows it: true
// where every frame pixel's block is one colour; false, with the first frame pixel whose
// block is not in (badX, badY), where one is not.
bool readBlocks(const xserver::Image& shot, int32_t left, int32_t top, int32_t block, int32_t width,
                int32_t height, xserver::Image& frame, int32_t& badX, int32_t& badY);

}  // namespace canvas
