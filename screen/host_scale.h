// The frame shown at the desktop's scale: how large the window is, which device pixels show
// which frame pixel, which pixels of a redraw changed, and the copy of a rectangle of the
// 8-bit frame into 32-bit device pixels. Plain arithmetic, shared by the SDL2 host and the
// benchmark's floor program.
//
// The scale comes in quarters (4 is 100 %, 6 is 150 %, 8 is 200 %). Device pixel i on an
// axis covers the frame interval [4i / q, 4(i + 1) / q): at a whole scale that lies in one
// frame pixel, so every frame pixel is an exact block; at a fractional scale it covers at
// most two, and takes their colours weighted by how much of it each covers. That area
// weighting equals the largest whole multiple below the scale followed by one smoothing
// step, and softens each edge by exactly one device pixel (bilinear sampling softens up to
// two), while tile interiors stay exact.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace scale {

// The page's script (packaging/web/start.js) fits the frame with these three, which the
// build writes into it from here: keep each a plain `constexpr int32_t NAME = value;` line.
constexpr int32_t QUARTERS_100 = 4;
constexpr int32_t MAX_QUARTERS = 20;  // 500 %, the largest scale Windows offers
// Half size: below it a device pixel would cover more than the two frame pixels a side that
// the scaled copy mixes.
constexpr int32_t MIN_QUARTERS = 2;
constexpr int32_t BASE_DPI = 96;  // the DPI of 100 % on X11 and Windows

// The scale of a desktop that announces `dpi`, in whole quarters rounded down: anything
// below 125 % is 100 %.
int32_t quartersOfDpi(int32_t dpi);

// The value of the X resource Xft.dpi in a resource database's text (the root window's
// RESOURCE_MANAGER); 0 where it is not set.
int32_t resourceDpi(std::string_view resources);

// The device length that shows `frameLength` frame pixels, rounded to the nearest pixel.
int32_t deviceLength(int32_t frameLength, int32_t quarters);

// The frame pixel shown at device pixel `device`: the one that holds the device pixel's
// centre.
int32_t frameCoordinate(int32_t device, int32_t quarters);

// A device pixel in the middle of frame pixel `frame`'s block: where a warp to it lands.
int32_t deviceCoordinate(int32_t frame, int32_t quarters);

// The device pixels [first, end) on one axis that show any of frame pixels first..last
// (both included), within a device length of `deviceLimit`.
void deviceSpan(int32_t frameFirst, int32_t frameLast, int32_t quarters, int32_t deviceLimit,
                int32_t& deviceFirst, int32_t& deviceEnd);

// Changed frame pixels at most this far apart on a row share one rectangle: each rectangle
// shown is a request to the window system of its own.
constexpr int32_t RUN_GAP = 8;

struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    bool operator==(const Rect&) const = default;
};

// Copies columns x1..x2 of rows y1..y2 of the 8-bit frame `from` over `to` (rows `fromPitch`
// and `toPitch` bytes apart), and sets `changed` to rectangles that cover every pixel that
// differed, and little else: on each row the runs of changed pixels, a run at the same
// place as one on the row above growing that one's rectangle down.
void copyChanges(const uint8_t* from, int32_t fromPitch, uint8_t* to, int32_t toPitch, int32_t x1,
                 int32_t y1, int32_t x2, int32_t y2, std::vector<Rect>& changed);

// How a 32-bit device pixel holds its 8-bit red, green and blue.
struct Packing {
    int32_t redShift;
    int32_t greenShift;
    int32_t blueShift;
};

// The frame as its pixels and palette (256 entries of red, green, blue).
struct Frame {
    const uint8_t* pixels;
    int32_t pitch;  // bytes from one row to the next
    int32_t width;
    int32_t height;
    const uint8_t (*palette)[3];
};

// Writes device pixels x..x+width-1, y..y+height-1 of the scaled frame; `target` points at
// device pixel (0, 0), rows `targetPitch` bytes apart.
void paint(const Frame& frame, int32_t quarters, const Packing& packing, int32_t x, int32_t y,
           int32_t width, int32_t height, uint8_t* target, int32_t targetPitch);

}  // namespace scale
