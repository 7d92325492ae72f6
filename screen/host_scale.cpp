/*
 * Converts between frame pixels and device pixels at a scale counted in quarters, and moves
 * changed frame content to the screen. quartersOfDpi and resourceDpi turn a DPI, or an Xft.dpi
 * line in X resources, into a scale. The other conversions map sizes, points and spans between the
 * two grids. copyChanges copies the changed runs of an 8-bit indexed frame into a shadow copy and
 * reports them as rectangles. paint colours device pixels from the frame pixels they overlap,
 * reusing file-level scratch vectors across calls.
 */
#include "screen/host_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace scale {

namespace {

constexpr std::string_view DPI_RESOURCE = "Xft.dpi:";
constexpr int32_t FULL = QUARTERS_100;  // a device pixel's length, in 1/q of a frame pixel

// What one device pixel on an axis shows: the frame pixel `first` over `weight` of its FULL
// units and the next one over the rest.
struct Cover {
    int32_t first;
    int32_t next;
    int32_t weight;
};

// A device pixel spans FULL units starting at FULL * device, and each frame pixel is `quarters`
// units long. weight is the part inside `first`: at quarters 6, device 1 starts at 4, giving first
// 0, weight 2 and next 1. Both indices stop at the frame's last pixel.
Cover coverOf(int32_t device, int32_t quarters, int32_t frameLength) {
    const int32_t start = FULL * device;
    const int32_t first = start / quarters;
    const int32_t weight = std::min(FULL, quarters * (first + 1) - start);
    const int32_t last = frameLength - 1;
    return {std::min(first, last), std::min(first + 1, last), weight};
}

// Reused between calls: a hover repaints small rectangles many times a second.
std::vector<Cover> columns;
// The indices of the changed rectangles that reach the row above and the row at hand.
std::vector<size_t> above;
std::vector<size_t> here;

uint32_t packed(const uint8_t* rgb, const Packing& packing) {
    return static_cast<uint32_t>(rgb[0]) << packing.redShift |
           static_cast<uint32_t>(rgb[1]) << packing.greenShift |
           static_cast<uint32_t>(rgb[2]) << packing.blueShift;
}

}  // namespace

// Integer division rounds down, so a DPI between two steps takes the lower one; a DPI below the
// base still gives 100%.
int32_t quartersOfDpi(int32_t dpi) {
    return std::clamp(dpi * QUARTERS_100 / BASE_DPI, QUARTERS_100, MAX_QUARTERS);
}

// Returns the first Xft.dpi line's value, cut to a whole DPI between 0 and the largest scale's. It
// returns 0 when no such line exists or the value does not parse, since strtod then gives 0. A
// last line without a newline is read too.
int32_t resourceDpi(std::string_view resources) {
    size_t at = 0;
    while (at < resources.size()) {
        size_t end = resources.find('\n', at);
        if (end == std::string_view::npos) {
            end = resources.size();
        }
        const std::string_view line = resources.substr(at, end - at);
        if (line.starts_with(DPI_RESOURCE)) {
            // Desktops write it as a whole number or with a fraction ("192", "144.0").
            const std::string value(line.substr(DPI_RESOURCE.size()));
            return static_cast<int32_t>(std::clamp(std::strtod(value.c_str(), nullptr), 0.0,
                                                   static_cast<double>(BASE_DPI * MAX_QUARTERS)));
        }
        at = end + 1;
    }
    return 0;
}

int32_t deviceLength(int32_t frameLength, int32_t quarters) {
    // Rounds to the nearest device pixel: 640 frame pixels at 5 quarters give (3200 + 2) / 4 =
    // 800.
    return (frameLength * quarters + QUARTERS_100 / 2) / QUARTERS_100;
}

int32_t frameCoordinate(int32_t device, int32_t quarters) {
    // floor((4 * device + 2) / quarters), also for a device pixel left of or above the window
    const int32_t centre = FULL * device + FULL / 2;
    // The negative branch rounds down where C++ division rounds toward zero. At quarters 6, device
    // -1 has centre -2 and gives -(7 / 6) = -1, not 0.
    return centre >= 0 ? centre / quarters : -((quarters - 1 - centre) / quarters);
}

int32_t deviceCoordinate(int32_t frame, int32_t quarters) {
    // Lands in the middle of the frame pixel's block: at quarters 6, frame 1 covers device 1.5 to
    // 3, and (6 + 3) / 4 gives 2.
    return (frame * quarters + quarters / 2) / QUARTERS_100;
}

void deviceSpan(int32_t frameFirst, int32_t frameLast, int32_t quarters, int32_t deviceLimit,
                int32_t& deviceFirst, int32_t& deviceEnd) {
    // The start rounds down and the end up, so device pixels shared with a neighbouring frame
    // pixel are included: at quarters 6, frame pixel 1 alone gives device 1 up to 3, end excluded.
    deviceFirst = std::clamp(frameFirst * quarters / FULL, 0, deviceLimit);
    deviceEnd = std::clamp(((frameLast + 1) * quarters + FULL - 1) / FULL, 0, deviceLimit);
}

void copyChanges(const uint8_t* from, int32_t fromPitch, uint8_t* to, int32_t toPitch, int32_t x1,
                 int32_t y1, int32_t x2, int32_t y2, std::vector<Rect>& changed) {
    changed.clear();
    above.clear();
    for (int32_t y = y1; y <= y2; ++y) {
        const uint8_t* source = from + static_cast<std::ptrdiff_t>(y) * fromPitch;
        uint8_t* copy = to + static_cast<std::ptrdiff_t>(y) * toPitch;
        here.clear();
        size_t next = 0;  // the first rectangle of the row above not passed yet
        for (int32_t x = x1; x <= x2; ++x) {
            if (source[x] == copy[x]) {
                continue;
            }
            const int32_t first = x;
            int32_t last = x;
            // Differences at most RUN_GAP apart join one run; the equal bytes between them are
            // copied too, which leaves them unchanged.
            for (int32_t probe = x + 1; probe <= x2 && probe - last <= RUN_GAP; ++probe) {
                if (source[probe] != copy[probe]) {
                    last = probe;
                }
            }
            std::copy(source + first, source + last + 1, copy + first);
            // above holds the row above's rectangles left to right, as they were pushed, so next
            // only moves forward.
            while (next < above.size() && changed[above[next]].x < first) {
                ++next;
            }
            // A run extends a rectangle downward only with the same first column and width;
            // otherwise it starts a new one-row rectangle.
            if (next < above.size() && changed[above[next]].x == first &&
                changed[above[next]].width == last - first + 1) {
                ++changed[above[next]].height;
                here.push_back(above[next]);
            } else {
                here.push_back(changed.size());
                changed.push_back({first, y, last - first + 1, 1});
            }
            x = last;
        }
        // A row with no changes leaves above empty, so no rectangle grows across it.
        above.swap(here);
    }
}

void paint(const Frame& frame, int32_t quarters, const Packing& packing, int32_t x, int32_t y,
           int32_t width, int32_t height, uint8_t* target, int32_t targetPitch) {
    if (width <= 0 || height <= 0) {
        return;
    }
    uint32_t colours[256];
    for (size_t i = 0; i < 256; ++i) {
        colours[i] = packed(frame.palette[i], packing);
    }
    columns.resize(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) {
        columns[static_cast<size_t>(i)] = coverOf(x + i, quarters, frame.width);
    }
    for (int32_t row = y; row < y + height; ++row) {
        const Cover down = coverOf(row, quarters, frame.height);
        const uint8_t* upper = frame.pixels + static_cast<std::ptrdiff_t>(down.first) * frame.pitch;
        const uint8_t* lower = frame.pixels + static_cast<std::ptrdiff_t>(down.next) * frame.pitch;
        auto* to =
            reinterpret_cast<uint32_t*>(target + static_cast<std::ptrdiff_t>(row) * targetPitch) +
            x;
        for (const Cover& across : columns) {
            // A device pixel wholly inside one frame pixel takes that colour as is, as every pixel
            // does at 100%.
            if (down.weight == FULL && across.weight == FULL) {
                *to++ = colours[upper[across.first]];
                continue;
            }
            // The colours of up to four frame pixels, weighted by the area each covers.
            const int32_t weights[4] = {down.weight * across.weight,
                                        down.weight * (FULL - across.weight),
                                        (FULL - down.weight) * across.weight,
                                        (FULL - down.weight) * (FULL - across.weight)};
            const uint8_t indices[4] = {upper[across.first], upper[across.next],
                                        lower[across.first], lower[across.next]};
            int32_t sums[3] = {0, 0, 0};
            for (size_t k = 0; k < 4; ++k) {
                for (size_t c = 0; c < 3; ++c) {
                    sums[c] += weights[k] * frame.palette[indices[k]][c];
                }
            }
            // The four weights sum to FULL * FULL, so adding half of that before dividing rounds
            // each channel's weighted mean to the nearest value within 0 to 255.
            const uint8_t mixed[3] = {
                static_cast<uint8_t>((sums[0] + FULL * FULL / 2) / (FULL * FULL)),
                static_cast<uint8_t>((sums[1] + FULL * FULL / 2) / (FULL * FULL)),
                static_cast<uint8_t>((sums[2] + FULL * FULL / 2) / (FULL * FULL))};
            *to++ = packed(mixed, packing);
        }
    }
}

}  // namespace scale
