// The real game on a scaled desktop (a target with scale150 or scale200, set by the test's
// registration): the window's size, place and size hints, the warp, the exact colour of
// every tile's interior, and the pointer read through every device pixel at a tile's edge.
// The same window tests as at 100 % run at 200 % too (tests/scale.cmake), through a harness
// that checks every frame pixel for an exact block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "tests/groups.h"
#include "tests/xsession.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/timing.h"

namespace {

using xsession::Image;
using xsession::Rgb;

constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t TILE = readback::TILE;
constexpr int32_t CENTRE_CELL = 8;
constexpr int32_t CENTRE_PIXEL = 243;
constexpr int32_t SCREEN_WIDTH = 1024;  // the private server's screen at 100 %
constexpr int32_t SCREEN_HEIGHT = 768;
constexpr int32_t POLL_MS = 5;
constexpr int32_t OFF_BOARD = 490;  // a frame pixel right of and below the board

int32_t percent() {
    return xsession::scalePercent();
}

// A frame length in device pixels.
int32_t scaled(int32_t length) {
    return length * percent() / 100;
}

// Device pixel i covers the frame interval [100 i / p, 100 (i + 1) / p): the frame pixel
// that holds all of it, or -1 where it straddles two.
int32_t wholeFramePixel(int32_t device) {
    const int32_t frame = 100 * device / percent();
    return 100 * (device + 1) <= percent() * (frame + 1) ? frame : -1;
}

// The frame pixel the player points at through device pixel i: the one under its centre.
int32_t pointedFramePixel(int32_t device) {
    return (200 * device + 100) / (2 * percent());
}

Rgb colourOf(int32_t code) {
    const uint32_t rgb = readback::paletteRgb(code);
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb)};
}

// The first device pixel that lies wholly inside frame pixel `frame`.
int32_t firstWholeDevicePixel(int32_t frame) {
    int32_t device = scaled(frame);
    while (wholeFramePixel(device) != frame) {
        ++device;
    }
    return device;
}

// Each cell's code from the device pixel wholly inside its tile's corner; "" or a fault.
std::string readCorners(const Image& image, board::Grid& codes) {
    codes = {};
    for (int32_t x = 1; x <= N; ++x) {
        for (int32_t y = 1; y <= N; ++y) {
            const Rgb fill = xsession::pixel(image, firstWholeDevicePixel(board::cellToPixel(x)),
                                             firstWholeDevicePixel(board::cellToPixel(y)));
            int32_t h = 1;
            while (h <= board::COLOUR_COUNT && colourOf(board::colourCode(h)) != fill) {
                ++h;
            }
            if (h > board::COLOUR_COUNT) {
                return "cell " + std::to_string(x) + ", " + std::to_string(y) +
                       " shows no tile colour";
            }
            board::at(codes, x, y) = board::colourCode(h);
        }
    }
    return "";
}

// What is wrong with the tiles of a device image, "" for nothing: every device pixel that
// lies wholly inside one frame pixel of a tile shows the tile's fill, or on the outline ring
// of the group `outlined` marks, the outline colour.
std::string interiorFault(const Image& image, const board::Grid& codes,
                          const board::Grid& outlined) {
    for (int32_t x = 1; x <= N; ++x) {
        for (int32_t y = 1; y <= N; ++y) {
            const int32_t left = board::cellToPixel(x);
            const int32_t top = board::cellToPixel(y);
            const int32_t code = board::at(codes, x, y);
            const Rgb fill = colourOf(code);
            const Rgb ring =
                board::at(outlined, x, y) == 1 ? colourOf(code + readback::OUTLINE_OFFSET) : fill;
            for (int32_t dy = scaled(top); dy <= scaled(top + TILE); ++dy) {
                for (int32_t dx = scaled(left); dx <= scaled(left + TILE); ++dx) {
                    const int32_t fx = wholeFramePixel(dx) - left;
                    const int32_t fy = wholeFramePixel(dy) - top;
                    if (wholeFramePixel(dx) < 0 || wholeFramePixel(dy) < 0 || fx < 0 || fy < 0 ||
                        fx >= TILE || fy >= TILE) {
                        continue;
                    }
                    const int32_t depth = std::min({fx, fy, TILE - 1 - fx, TILE - 1 - fy});
                    if (xsession::pixel(image, dx, dy) != (depth == readback::RING ? ring : fill)) {
                        return "device pixel " + std::to_string(dx) + ", " + std::to_string(dy) +
                               " of cell " + std::to_string(x) + ", " + std::to_string(y);
                    }
                }
            }
        }
    }
    return "";
}

// Waits until the window shows a full board in exact tile colours with the group of cell
// (x, y) outlined, or none for x = 0; `codes` gets the board.
::testing::AssertionResult tilesShow(int32_t x, int32_t y, board::Grid& codes) {
    const int64_t deadline = timing::nowMs() + xsession::SHOW_MS;
    std::string fault;
    for (;;) {
        const Image image = xsession::grabDevice();
        if (image.width != scaled(xsession::WINDOW_WIDTH) ||
            image.height != scaled(xsession::WINDOW_HEIGHT)) {
            fault =
                "a window of " + std::to_string(image.width) + " x " + std::to_string(image.height);
        } else {
            fault = readCorners(image, codes);
            if (fault.empty()) {
                fault = interiorFault(image, codes,
                                      x == 0 ? board::Grid{} : groups::wholeGroup(codes, x, y));
            }
        }
        if (fault.empty()) {
            return ::testing::AssertionSuccess();
        }
        if (timing::nowMs() >= deadline) {
            return ::testing::AssertionFailure()
                   << "with the group of " << x << ", " << y << " outlined: " << fault;
        }
        timing::sleepMs(POLL_MS);
    }
}

class ScaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(percent(), 100) << "registered for scaled targets only";
        std::string error;
        ASSERT_TRUE(xsession::startServer(error)) << error;
        ASSERT_TRUE(xsession::startGame(error)) << error;
        ASSERT_TRUE(xsession::findWindow(xsession::SHOW_MS))
            << "no window; stderr: " << xsession::capturedStderr();
        ASSERT_TRUE(tilesShow(CENTRE_CELL, CENTRE_CELL, codes));
    }
    void TearDown() override { xsession::stop(); }

    board::Grid codes{};  // the first deal
};

TEST_F(ScaleTest, TheWindowTakesTheDesktopsSizeCentredAndTheWarpLandsInTheCentreBlock) {
    int32_t width = 0;
    int32_t height = 0;
    xsession::deviceClientSize(width, height);
    EXPECT_EQ(width, scaled(xsession::WINDOW_WIDTH));
    EXPECT_EQ(height, scaled(xsession::WINDOW_HEIGHT));
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    ASSERT_TRUE(xsession::deviceSizeHints(minWidth, minHeight, maxWidth, maxHeight));
    EXPECT_EQ(minWidth, width);
    EXPECT_EQ(maxWidth, width);
    EXPECT_EQ(minHeight, height);
    EXPECT_EQ(maxHeight, height);

    int32_t left = 0;
    int32_t top = 0;
    xsession::deviceClientOrigin(left, top);
    EXPECT_EQ(left, (scaled(SCREEN_WIDTH) - width) / 2);
    EXPECT_EQ(top, (scaled(SCREEN_HEIGHT) - height) / 2);

    // The first deal's warp to frame pixel (243, 243).
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    ASSERT_TRUE(xsession::devicePointerPosition(pointerX, pointerY));
    EXPECT_EQ(pointedFramePixel(pointerX), CENTRE_PIXEL) << "device x " << pointerX;
    EXPECT_EQ(pointedFramePixel(pointerY), CENTRE_PIXEL) << "device y " << pointerY;
}

// Two neighbouring cells of different colours, across x or down y, meet where frame pixel
// `edge` (the second cell's first) starts. Every device pixel from two frame pixels before
// the edge to two after points at the cell of the frame pixel under its centre, and the
// outline shows that cell's group, drawn in exact colours. Between two of them the pointer
// leaves the board, so that each outline is drawn anew.
TEST_F(ScaleTest, EveryDevicePixelAtATilesEdgePointsAtTheFramePixelUnderIt) {
    for (const bool across : {true, false}) {
        SCOPED_TRACE(across ? "across" : "down");
        int32_t first = 0;
        int32_t line = 0;
        for (int32_t a = 1; a < N && first == 0; ++a) {
            for (int32_t b = 1; b <= N && first == 0; ++b) {
                const int32_t here = across ? board::at(codes, a, b) : board::at(codes, b, a);
                const int32_t next =
                    across ? board::at(codes, a + 1, b) : board::at(codes, b, a + 1);
                if (here != next) {
                    first = a;
                    line = b;
                }
            }
        }
        ASSERT_NE(first, 0) << "a board of one colour";
        const int32_t edge = board::cellToPixel(first + 1);
        // Along the line, a device pixel in the middle of its tiles.
        const int32_t along = scaled(readback::cellMiddle(line));
        for (int32_t device = scaled(edge - 2); device < scaled(edge + 2); ++device) {
            SCOPED_TRACE("device pixel " + std::to_string(device));
            const int32_t cell = board::pixelToCell(pointedFramePixel(device));
            xsession::movePointer(OFF_BOARD, OFF_BOARD);
            ASSERT_TRUE(tilesShow(0, 0, codes));
            if (across) {
                xsession::movePointerToDevice(device, along);
                ASSERT_TRUE(tilesShow(cell, line, codes));
            } else {
                xsession::movePointerToDevice(along, device);
                ASSERT_TRUE(tilesShow(line, cell, codes));
            }
        }
    }
}

}  // namespace
