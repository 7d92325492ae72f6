// PNG files for the icon drawer and the tests' screenshots, written by libpng at its best
// compression, with a palette (of as few bits an index as it needs) wherever the picture has
// at most 256 colours; and read back, as the browser's screenshots arrive, by libpng too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png {

// The PNG of a width x height picture given as RGBA bytes, row by row (4 bytes a pixel);
// empty for a picture of no pixels or the wrong number of bytes.
std::vector<uint8_t> encode(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);

// The pixels of a PNG file of any colour type and depth, as RGBA bytes row by row (4 bytes a
// pixel); false with libpng's reason in `error` where the bytes are no PNG it can read.
bool decode(const std::vector<uint8_t>& file, int32_t& width, int32_t& height,
            std::vector<uint8_t>& rgba, std::string& error);

// Writes bytes to a file, replacing it; false when it cannot be written whole.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace png
