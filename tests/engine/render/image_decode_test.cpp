// Decoding downloaded pictures: PNG and JPEG to RGBA, everything else refused with why, and
// large pictures scaled down.
#include "engine/render/image_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <jpeglib.h>

#include "engine/render/png_io.h"

namespace engine::test {
namespace {

// A picture whose left half is red and right half blue, its top row half transparent.
RgbaPixels TwoColours(int width, int height) {
    RgbaPixels image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
            const bool left = x < width / 2;
            p[0] = left ? 255 : 0;
            p[2] = left ? 0 : 255;
            p[3] = y == 0 ? 128 : 255;
        }
    return image;
}

std::string PngBytes(const RgbaPixels& image) {
    // A file of this process's own: the cases run as processes of their own, side by side.
    static int written = 0;
    const std::string path = ::testing::TempDir() + "/image_decode_test." + std::to_string(::getpid()) + "." +
                             std::to_string(written++) + ".png";
    std::string error;
    EXPECT_TRUE(WritePng(path, image, &error)) << error;
    std::stringstream bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes << in.rdbuf();
    }
    std::remove(path.c_str());
    return bytes.str();
}

std::string JpegBytes(const RgbaPixels& image) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = image.pixels[(static_cast<size_t>(info.next_scanline) * image.width + x) * 4 + c];
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return bytes;
}

// PNG's chunk checksum (CRC-32), so a doctored header still reads as a sound one.
uint32_t Crc32(const char* data, size_t size) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint8_t>(data[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

constexpr size_t MAX_BYTES = 2u << 20;

TEST(ImageDecode, DecodesPngAndJpegAndRefusesTheRest) {
    const std::string png = PngBytes(TwoColours(32, 16));
    const std::string jpeg = JpegBytes(TwoColours(32, 16));
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        const char* why;  // part of the error
    };
    const Case cases[] = {
        {"png", png, true, ""},
        {"jpeg", jpeg, true, ""},
        {"garbage", "GIF89a not a picture we take", false, "not a PNG or JPEG"},
        {"empty", "", false, "not a PNG or JPEG"},
        {"truncated png", png.substr(0, png.size() / 2), false, "not a readable PNG"},
        {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2), false, "not a readable JPEG"},
        {"jpeg signature, then noise", std::string("\xff\xd8\xff\xe0") + std::string(200, 'x'), false,
         "not a readable JPEG"},
        {"too large", png + std::string(MAX_BYTES, '\0'), false, "over 2097152 bytes"},
    };
    for (const Case& c : cases) {
        RgbaImage out;
        std::string error;
        EXPECT_EQ(DecodeImage(c.bytes, MAX_BYTES, 2048, out, &error), c.ok) << c.what << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
            continue;
        }
        ASSERT_EQ(out.width, 32) << c.what;
        ASSERT_EQ(out.height, 16) << c.what;
        ASSERT_EQ(out.pixels.size(), 32u * 16 * 4) << c.what;
        // Rows top first, left red and right blue (JPEG within its loss, and opaque).
        const uint8_t* left = out.At(4, 8);
        const uint8_t* right = out.At(28, 8);
        EXPECT_GT(left[0], 230) << c.what;
        EXPECT_LT(left[2], 25) << c.what;
        EXPECT_GT(right[2], 230) << c.what;
        EXPECT_EQ(out.At(4, 0)[3], std::string(c.what) == "png" ? 128 : 255) << c.what;
    }
}

TEST(ImageDecode, ScalesALargePictureDownAveragingItsPixels) {
    // 400x100, left half red, right half blue: at 100 a side it is 100x25, still split.
    for (const std::string& bytes : {PngBytes(TwoColours(400, 100)), JpegBytes(TwoColours(400, 100))}) {
        RgbaImage out;
        std::string error;
        ASSERT_TRUE(DecodeImage(bytes, MAX_BYTES, 100, out, &error)) << error;
        EXPECT_EQ(out.width, 100);
        EXPECT_EQ(out.height, 25);
        EXPECT_GT(out.At(10, 12)[0], 230);
        EXPECT_GT(out.At(90, 12)[2], 230);
    }
    // Transparent pixels lend no colour: an edge of half-transparent red stays red.
    RgbaImage image{4, 1, {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0}};
    RgbaImage small = ShrinkToFit(image, 2);
    ASSERT_EQ(small.width, 2);
    EXPECT_EQ(small.At(0, 0)[0], 255);
    EXPECT_EQ(small.At(0, 0)[3], 128);
}

TEST(ImageDecode, RefusesAPictureThatClaimsMorePixelsThanAllowed) {
    // A PNG header claiming 100000 x 100000 pixels in a few bytes.
    std::string png = PngBytes(TwoColours(2, 2));
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put32(16, 100000);
    put32(20, 100000);
    put32(29, Crc32(png.data() + 12, 17));  // IHDR's CRC
    RgbaImage out;
    std::string error;
    EXPECT_FALSE(DecodeImage(png, MAX_BYTES, 2048, out, &error));
    EXPECT_NE(error.find("100000x100000"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine::test
