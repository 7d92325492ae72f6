// The arithmetic of the frame at the desktop's scale and the scaled copy, on small frames:
// the scale a desktop's DPI stands for, Xft.dpi in a resource text, which device pixels show
// which frame pixel, and the colours the copy writes.
#include "screen/host_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct DpiCase {
    int32_t dpi;
    int32_t quarters;
};

class QuartersOfDpi : public ::testing::TestWithParam<DpiCase> {};

TEST_P(QuartersOfDpi, RoundsDownToAQuarterFrom100To500Percent) {
    EXPECT_EQ(scale::quartersOfDpi(GetParam().dpi), GetParam().quarters);
}

INSTANTIATE_TEST_SUITE_P(Table, QuartersOfDpi,
                         ::testing::Values(DpiCase{0, 4}, DpiCase{96, 4}, DpiCase{119, 4},
                                           DpiCase{120, 5}, DpiCase{144, 6}, DpiCase{168, 7},
                                           DpiCase{191, 7}, DpiCase{192, 8}, DpiCase{288, 12},
                                           DpiCase{480, 20}, DpiCase{2000, 20}));

struct ResourceCase {
    const char* text;
    int32_t dpi;
};

class ResourceDpi : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(ResourceDpi, ReadsXftDpiFromItsOwnLine) {
    EXPECT_EQ(scale::resourceDpi(GetParam().text), GetParam().dpi) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceDpi,
    ::testing::Values(ResourceCase{"", 0}, ResourceCase{"Xft.dpi:\t192\n", 192},
                      ResourceCase{"Xft.antialias:\t1\nXft.dpi:\t144.0\nXft.hinting:\t1\n", 144},
                      ResourceCase{"Xcursor.size:\t24\n", 0}, ResourceCase{"Xft.dpi: 120", 120},
                      ResourceCase{"Xft.dpix:\t192\n", 0}, ResourceCase{"Xft.dpi:\tlarge\n", 0}));

TEST(DeviceLength, IsTheFrameLengthAtTheScaleRounded) {
    EXPECT_EQ(scale::deviceLength(496, 4), 496);
    EXPECT_EQ(scale::deviceLength(496, 5), 620);
    EXPECT_EQ(scale::deviceLength(592, 6), 888);
    EXPECT_EQ(scale::deviceLength(592, 7), 1036);
    EXPECT_EQ(scale::deviceLength(496, 8), 992);
    EXPECT_EQ(scale::deviceLength(3, 6), 5);  // 4.5 rounds up
}

// Every device pixel of the window points at a frame pixel; each frame pixel gets a run of
// them, in order, and a warp to it lands in its own run.
TEST(PointerMapping, EveryFramePixelOwnsARunOfDevicePixelsAndTheWarpLandsInIt) {
    for (const int32_t quarters : {5, 6, 7, 8, 12}) {
        SCOPED_TRACE("quarters " + std::to_string(quarters));
        const int32_t frameLength = 496;
        int32_t previous = 0;
        for (int32_t device = 0; device < scale::deviceLength(frameLength, quarters); ++device) {
            const int32_t frame = scale::frameCoordinate(device, quarters);
            ASSERT_TRUE(frame == previous || frame == previous + 1) << "device " << device;
            previous = frame;
        }
        EXPECT_EQ(previous, frameLength - 1);
        for (int32_t frame = 0; frame < frameLength; ++frame) {
            ASSERT_EQ(scale::frameCoordinate(scale::deviceCoordinate(frame, quarters), quarters),
                      frame);
        }
        EXPECT_EQ(scale::frameCoordinate(-1, quarters), -1);
    }
    // At 200 % the run is the 2 x 2 block.
    EXPECT_EQ(scale::frameCoordinate(486, 8), 243);
    EXPECT_EQ(scale::frameCoordinate(487, 8), 243);
    EXPECT_EQ(scale::frameCoordinate(488, 8), 244);
}

TEST(DeviceSpan, HoldsEveryDevicePixelThatShowsAnyOfTheFramePixels) {
    const int32_t quarters = 6;
    const int32_t limit = scale::deviceLength(40, quarters);
    for (int32_t first = 0; first < 40; ++first) {
        for (int32_t last = first; last < 40; ++last) {
            int32_t begin = 0;
            int32_t end = 0;
            scale::deviceSpan(first, last, quarters, limit, begin, end);
            for (int32_t device = 0; device < limit; ++device) {
                // Device pixel i covers the frame interval [4 i / 6, 4 (i + 1) / 6).
                const bool shows = 4 * (device + 1) > 6 * first && 4 * device < 6 * (last + 1);
                ASSERT_EQ(device >= begin && device < end, shows)
                    << first << ".." << last << ", device " << device;
            }
        }
    }
}

// A frame of W x H pixels, all 0, and a copy of it to change.
constexpr int32_t W = 40;
constexpr int32_t H = 32;

std::vector<scale::Rect> changesBetween(const std::vector<uint8_t>& shown,
                                        const std::vector<uint8_t>& next, int32_t x1, int32_t y1,
                                        int32_t x2, int32_t y2, std::vector<uint8_t>& copy) {
    copy = shown;
    std::vector<scale::Rect> changed;
    scale::copyChanges(next.data(), W, copy.data(), W, x1, y1, x2, y2, changed);
    return changed;
}

// A tile's outline ring going: its top and bottom rows, and its two sides between them.
TEST(CopyChanges, ARingGoingIsFourThinRectangles) {
    std::vector<uint8_t> shown(W * H, 0);
    for (int32_t y = 2; y <= 26; ++y) {
        for (int32_t x = 2; x <= 26; ++x) {
            if (x == 2 || x == 26 || y == 2 || y == 26) {
                shown[static_cast<size_t>(y * W + x)] = 1;
            }
        }
    }
    const std::vector<uint8_t> next(W * H, 0);
    std::vector<uint8_t> copy;
    const std::vector<scale::Rect> changed = changesBetween(shown, next, 0, 0, W - 1, H - 1, copy);
    const std::vector<scale::Rect> expected = {
        {2, 2, 25, 1}, {2, 3, 1, 23}, {26, 3, 1, 23}, {2, 26, 25, 1}};
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(copy, next);
}

struct GapCase {
    int32_t second;  // the column of the second changed pixel; the first is column 0
    std::vector<scale::Rect> expected;
};

class CopyChangesGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(CopyChangesGap, JoinsChangesAtMostRunGapApart) {
    const std::vector<uint8_t> shown(W * H, 0);
    std::vector<uint8_t> next = shown;
    next[0] = 5;
    next[static_cast<size_t>(GetParam().second)] = 5;
    std::vector<uint8_t> copy;
    EXPECT_EQ(changesBetween(shown, next, 0, 0, W - 1, H - 1, copy), GetParam().expected);
    EXPECT_EQ(copy, next);
}

INSTANTIATE_TEST_SUITE_P(Table, CopyChangesGap,
                         ::testing::Values(GapCase{scale::RUN_GAP, {{0, 0, scale::RUN_GAP + 1, 1}}},
                                           GapCase{scale::RUN_GAP + 1,
                                                   {{0, 0, 1, 1}, {scale::RUN_GAP + 1, 0, 1, 1}}}));

TEST(CopyChanges, LeavesWhatLiesOutsideTheRectangleAndFindsNothingInAnUnchangedOne) {
    const std::vector<uint8_t> shown(W * H, 0);
    const std::vector<uint8_t> next(W * H, 7);
    std::vector<uint8_t> copy;
    const std::vector<scale::Rect> changed = changesBetween(shown, next, 10, 5, 19, 6, copy);
    EXPECT_EQ(changed, (std::vector<scale::Rect>{{10, 5, 10, 2}}));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const bool inside = x >= 10 && x <= 19 && y >= 5 && y <= 6;
            ASSERT_EQ(copy[static_cast<size_t>(y * W + x)], inside ? 7 : 0) << x << ", " << y;
        }
    }
    EXPECT_TRUE(changesBetween(next, next, 0, 0, W - 1, H - 1, copy).empty());
}

// A small frame: palette entries 1..4 are four colours.
constexpr std::array<std::array<uint8_t, 3>, 5> COLOURS = {
    {{0, 0, 0}, {200, 0, 0}, {0, 100, 0}, {0, 0, 51}, {255, 255, 255}}};
constexpr scale::Packing PACKING = {16, 8, 0};
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;

uint32_t packed(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Paints the rectangle of a 2 x 2 frame [1 2; 3 4] into a `size` x `size` target.
std::vector<uint32_t> paintSmall(int32_t quarters, int32_t size, int32_t x, int32_t y,
                                 int32_t width, int32_t height) {
    uint8_t palette[256][3] = {};
    for (size_t i = 0; i < COLOURS.size(); ++i) {
        std::copy(COLOURS[i].begin(), COLOURS[i].end(), palette[i]);
    }
    const uint8_t pixels[4] = {1, 2, 3, 4};
    const scale::Frame frame = {pixels, 2, 2, 2, palette};
    std::vector<uint32_t> target(static_cast<size_t>(size * size), UNTOUCHED);
    scale::paint(frame, quarters, PACKING, x, y, width, height,
                 reinterpret_cast<uint8_t*>(target.data()),
                 size * static_cast<int32_t>(sizeof(uint32_t)));
    return target;
}

TEST(Paint, AtAWholeScaleEveryFramePixelIsAnExactBlock) {
    const std::vector<uint32_t> target = paintSmall(12, 6, 0, 0, 6, 6);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            const auto& rgb = COLOURS[static_cast<size_t>(1 + x / 3 + 2 * (y / 3))];
            EXPECT_EQ(target[static_cast<size_t>(y * 6 + x)], packed(rgb[0], rgb[1], rgb[2]))
                << x << ", " << y;
        }
    }
}

// At 150 % two frame pixels take three device pixels: the outer two show one frame pixel
// each, exactly; the middle one covers half of each and shows their mean.
TEST(Paint, At150PercentTheMiddleDevicePixelMixesItsNeighboursByArea) {
    const std::vector<uint32_t> target = paintSmall(6, 3, 0, 0, 3, 3);
    const std::vector<uint32_t> expected = {
        packed(200, 0, 0),  packed(100, 50, 0),    packed(0, 100, 0),
        packed(100, 0, 26), packed(114, 89, 77),   packed(128, 178, 128),
        packed(0, 0, 51),   packed(128, 128, 153), packed(255, 255, 255)};
    EXPECT_EQ(target, expected);
}

TEST(Paint, WritesOnlyTheRectangleAskedFor) {
    const std::vector<uint32_t> target = paintSmall(8, 4, 1, 2, 2, 1);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y == 2;
            EXPECT_EQ(target[static_cast<size_t>(y * 4 + x)] != UNTOUCHED, inside)
                << x << ", " << y;
        }
    }
    EXPECT_EQ(target[2 * 4 + 1], packed(0, 0, 51));
    EXPECT_EQ(target[2 * 4 + 2], packed(255, 255, 255));
}

}  // namespace
