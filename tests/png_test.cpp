// The PNG writer and reader, both on libpng: every picture reads back with its exact pixels
// in the colour type it should take, its image data is really compressed, and a file that is
// not a whole PNG is refused with a reason.
#include "tools/png/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Picture {
    std::string name;
    int32_t width;
    int32_t height;
    int32_t colours;  // distinct colours, spread over the picture
    bool translucent;
    int32_t colourType;  // what the file must declare
    int32_t bitDepth;
};

// Colour `index` of a picture: distinct for each index; every fifth one half transparent
// in a translucent picture.
std::vector<uint8_t> paint(const Picture& picture) {
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < picture.width * picture.height; ++i) {
        const int32_t index = (i * 7) % picture.colours;
        rgba.push_back(static_cast<uint8_t>(index & 0xFF));
        rgba.push_back(static_cast<uint8_t>(index >> 8));
        rgba.push_back(static_cast<uint8_t>(255 - (index & 0xFF)));
        rgba.push_back(picture.translucent && index % 5 == 0 ? 128 : 255);
    }
    return rgba;
}

uint32_t bigEndianAt(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<uint32_t>(file[at]) << 24 | static_cast<uint32_t>(file[at + 1]) << 16 |
           static_cast<uint32_t>(file[at + 2]) << 8 | file[at + 3];
}

// The first IDAT chunk's data; empty where there is none.
std::vector<uint8_t> firstImageData(const std::vector<uint8_t>& file) {
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length = bigEndianAt(file, at);
        if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT") {
            return {file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)};
        }
        at += 12 + length;
    }
    return {};
}

TEST(PngWriter, PixelsReadBackExactlyInTheSmallestColourType) {
    const std::vector<Picture> pictures = {
        {"two colours", 33, 5, 2, false, PNG_COLOR_TYPE_PALETTE, 1},
        {"four colours, translucent", 17, 9, 4, true, PNG_COLOR_TYPE_PALETTE, 2},
        {"sixteen colours", 64, 64, 16, false, PNG_COLOR_TYPE_PALETTE, 4},
        {"256 colours, translucent", 31, 40, 256, true, PNG_COLOR_TYPE_PALETTE, 8},
        {"257 opaque colours", 50, 30, 257, false, PNG_COLOR_TYPE_RGB, 8},
        {"257 colours, translucent", 30, 50, 257, true, PNG_COLOR_TYPE_RGB_ALPHA, 8},
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const std::vector<uint8_t> rgba = paint(picture);
        const std::vector<uint8_t> file = png::encode(picture.width, picture.height, rgba);
        ASSERT_GT(file.size(), 33U);
        EXPECT_EQ(file[24], picture.bitDepth);
        EXPECT_EQ(file[25], picture.colourType);

        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> read;
        std::string error;
        ASSERT_TRUE(png::decode(file, width, height, read, error)) << error;
        EXPECT_EQ(width, picture.width);
        EXPECT_EQ(height, picture.height);
        EXPECT_EQ(read, rgba);
    }
}

// A zlib stream's first deflate block says how it is coded in bits 1 and 2 of the byte after
// the two-byte header: 0 is a stored block, the bytes copied as they are.
TEST(PngWriter, ImageDataIsCompressed) {
    const Picture flat{"flat", 512, 512, 3, true, PNG_COLOR_TYPE_PALETTE, 2};
    const std::vector<uint8_t> data =
        firstImageData(png::encode(flat.width, flat.height, paint(flat)));
    ASSERT_GE(data.size(), 3U);
    EXPECT_NE((data[2] >> 1) & 3, 0);
}

TEST(PngWriter, NoFileForAPictureOfNoPixelsOrTheWrongByteCount) {
    EXPECT_TRUE(png::encode(0, 4, {}).empty());
    EXPECT_TRUE(png::encode(2, 2, std::vector<uint8_t>(15, 0)).empty());
}

TEST(PngReader, RefusesWhatIsNoWholePng) {
    const Picture picture{"sixteen colours", 64, 64, 16, false, PNG_COLOR_TYPE_PALETTE, 4};
    const std::vector<uint8_t> whole = png::encode(picture.width, picture.height, paint(picture));
    const std::vector<uint8_t> image = firstImageData(whole);
    ASSERT_GE(image.size(), 4U);
    // The image data's last byte, in the file: part of the checksum of the compressed rows.
    const size_t imageEnd =
        static_cast<size_t>(std::search(whole.begin(), whole.end(), image.begin(), image.end()) -
                            whole.begin() + static_cast<std::ptrdiff_t>(image.size()) - 1);
    std::vector<uint8_t> flipped = whole;
    flipped[imageEnd] ^= 0xFF;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"nothing", {}},
        {"the signature alone", {whole.begin(), whole.begin() + 8}},
        {"the first half",
         {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)}},
        {"a byte of the image data changed", flipped},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> rgba;
        std::string error;
        EXPECT_FALSE(png::decode(file, width, height, rgba, error));
        EXPECT_NE(error, "");
    }
}

}  // namespace
