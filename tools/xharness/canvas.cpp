#include "tools/xharness/canvas.h"

namespace canvas {
namespace {

// Whether the run of `length` pixels from (x, y), stepping (dx, dy), avoids `background`.
bool edgeClear(const xserver::Image& shot, uint32_t background, int32_t x, int32_t y, int32_t dx,
               int32_t dy, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (xserver::pixel(shot, x + i * dx, y + i * dy) == background) {
            return false;
        }
    }
    return true;
}

// Whether the run avoids every colour but `background`.
bool edgeBackground(const xserver::Image& shot, uint32_t background, int32_t x, int32_t y,
                    int32_t dx, int32_t dy, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (xserver::pixel(shot, x + i * dx, y + i * dy) != background) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool find(const xserver::Image& shot, uint32_t background, int32_t width, int32_t height,
          int32_t& x, int32_t& y) {
    for (int32_t top = 1; top + height < shot.height; ++top) {
        for (int32_t left = 1; left + width < shot.width; ++left) {
            // Cheap tests first: the corner and its background neighbours.
            if (xserver::pixel(shot, left - 1, top) != background ||
                xserver::pixel(shot, left, top) == background ||
                xserver::pixel(shot, left + width - 1, top) == background ||
                xserver::pixel(shot, left + width, top) != background) {
                continue;
            }
            if (edgeClear(shot, background, left, top, 1, 0, width) &&
                edgeClear(shot, background, left, top + height - 1, 1, 0, width) &&
                edgeClear(shot, background, left, top, 0, 1, height) &&
                edgeClear(shot, background, left + width - 1, top, 0, 1, height) &&
                edgeBackground(shot, background, left, top - 1, 1, 0, width) &&
                edgeBackground(shot, background, left, top + height, 1, 0, width) &&
                edgeBackground(shot, background, left - 1, top, 0, 1, height) &&
                edgeBackground(shot, background, left + width, top, 0, 1, height)) {
                x = left;
                y = top;
                return true;
            }
        }
    }
    return false;
}

bool readBlocks(const xserver::Image& shot, int32_t left, int32_t top, int32_t block, int32_t width,
                int32_t height, xserver::Image& frame, int32_t& badX, int32_t& badY) {
    frame.width = width;
    frame.height = height;
    frame.rgb.clear();
    frame.rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t deviceX = left + x * block;
            const int32_t deviceY = top + y * block;
            const uint32_t colour = xserver::pixel(shot, deviceX, deviceY);
            for (int32_t dy = 0; dy < block; ++dy) {
                for (int32_t dx = 0; dx < block; ++dx) {
                    if (xserver::pixel(shot, deviceX + dx, deviceY + dy) != colour) {
                        badX = x;
                        badY = y;
                        return false;
                    }
                }
            }
            frame.rgb.push_back(colour);
        }
    }
    return true;
}

}  // namespace canvas
