#include "tools/png/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <utility>

namespace png {
namespace {

constexpr uint8_t OPAQUE = 0xFF;
constexpr size_t MOST_PALETTE_COLOURS = 256;

// The picture as libpng takes it: one row of samples after another, with its PNG header.
struct Rows {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;  // the palette's alpha, for a translucent picture
    std::vector<png_byte> samples;
    size_t rowBytes = 0;
};

uint32_t pixelAt(const std::vector<uint8_t>& rgba, size_t i) {
    return static_cast<uint32_t>(rgba[4 * i]) << 24 | static_cast<uint32_t>(rgba[4 * i + 1]) << 16 |
           static_cast<uint32_t>(rgba[4 * i + 2]) << 8 | rgba[4 * i + 3];
}

// The fewest bits a palette index of this many colours needs: 1, 2, 4 or 8.
int indexBits(size_t colours) {
    int bits = 1;
    while ((size_t{1} << bits) < colours) {
        bits *= 2;
    }
    return bits;
}

// A palette wherever the picture has at most 256 colours (in order of first appearance, an
// index a pixel), otherwise RGB, or RGBA where a pixel is not opaque.
Rows rowsOf(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    Rows rows;
    rows.width = static_cast<png_uint_32>(width);
    rows.height = static_cast<png_uint_32>(height);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint32_t> colours;
    std::vector<png_byte> indices(pixels);
    bool translucent = false;
    for (size_t i = 0; i < pixels; ++i) {
        translucent = translucent || rgba[4 * i + 3] != OPAQUE;
        if (colours.size() > MOST_PALETTE_COLOURS) {
            continue;
        }
        const uint32_t colour = pixelAt(rgba, i);
        const auto found = std::find(colours.begin(), colours.end(), colour);
        indices[i] = static_cast<png_byte>(found - colours.begin());
        if (found == colours.end()) {
            colours.push_back(colour);
        }
    }
    if (colours.size() <= MOST_PALETTE_COLOURS) {
        rows.colourType = PNG_COLOR_TYPE_PALETTE;
        rows.bitDepth = indexBits(colours.size());
        for (const uint32_t colour : colours) {
            rows.palette.push_back({static_cast<png_byte>(colour >> 24),
                                    static_cast<png_byte>(colour >> 16),
                                    static_cast<png_byte>(colour >> 8)});
            rows.alpha.push_back(static_cast<png_byte>(colour));
        }
        if (!translucent) {
            rows.alpha.clear();
        }
        // One byte an index here; libpng packs them to the bit depth.
        rows.samples = std::move(indices);
        rows.rowBytes = static_cast<size_t>(width);
        return rows;
    }
    const size_t channels = translucent ? 4 : 3;
    rows.colourType = translucent ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    rows.rowBytes = static_cast<size_t>(width) * channels;
    rows.samples.reserve(pixels * channels);
    for (size_t i = 0; i < pixels; ++i) {
        rows.samples.insert(rows.samples.end(), rgba.begin() + static_cast<std::ptrdiff_t>(4 * i),
                            rgba.begin() + static_cast<std::ptrdiff_t>(4 * i + channels));
    }
    return rows;
}

void appendToFile(png_structp writer, png_bytep data, size_t length) {
    auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(writer));
    file->insert(file->end(), data, data + length);
}

void noFlush(png_structp) {}

// Runs libpng at its best compression; false where it reports an error, which it does by
// jumping back here. Nothing in this frame changes after setjmp.
bool writeRows(png_structp writer, png_infop info, const Rows& rows,
               std::vector<png_bytep>& rowStarts, std::vector<uint8_t>& file) {
    if (setjmp(png_jmpbuf(writer)) != 0) {
        return false;
    }
    png_set_write_fn(writer, &file, appendToFile, noFlush);
    png_set_compression_level(writer, 9);
    png_set_IHDR(writer, info, rows.width, rows.height, rows.bitDepth, rows.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!rows.palette.empty()) {
        png_set_PLTE(writer, info, rows.palette.data(), static_cast<int>(rows.palette.size()));
    }
    if (!rows.alpha.empty()) {
        png_set_tRNS(writer, info, rows.alpha.data(), static_cast<int>(rows.alpha.size()), nullptr);
    }
    png_write_info(writer, info);
    if (rows.bitDepth < 8) {
        png_set_packing(writer);
    }
    png_write_image(writer, rowStarts.data());
    png_write_end(writer, info);
    return true;
}

}  // namespace

std::vector<uint8_t> encode(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != 4 * static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return {};
    }
    Rows rows = rowsOf(width, height, rgba);
    std::vector<png_bytep> rowStarts;
    for (size_t y = 0; y < rows.height; ++y) {
        rowStarts.push_back(rows.samples.data() + y * rows.rowBytes);
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer == nullptr ? nullptr : png_create_info_struct(writer);
    std::vector<uint8_t> file;
    const bool written = info != nullptr && writeRows(writer, info, rows, rowStarts, file);
    png_destroy_write_struct(&writer, &info);
    return written ? file : std::vector<uint8_t>{};
}

bool decode(const std::vector<uint8_t>& file, int32_t& width, int32_t& height,
            std::vector<uint8_t>& rgba, std::string& error) {
    // The simplified reader: it undoes every filter, depth, palette and interlace itself.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        error = image.message;
        return false;
    }
    // A picture larger than any screen is taken for a corrupt file rather than allocated.
    constexpr png_uint_32 MOST_SIDE = 1 << 14;
    if (image.width > MOST_SIDE || image.height > MOST_SIDE) {
        png_image_free(&image);
        error = "larger than any screen";
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace png
