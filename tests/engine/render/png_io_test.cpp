/*
 * Writes small RGBA images to PNG files and reads them back, then feeds both directions input they
 * must refuse. Each test works in a temporary folder that the fixture makes before it and removes
 * after it. Failures have to return false and leave a message in the error string.
 */
#include "engine/render/png_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace engine {
namespace {

class PngIo : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The test's name is part of the folder's name, so one test's cleanup does not remove
    // another's files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tovi-png-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
};

TEST_F(PngIo, AnImageReadsBackPixelForPixelWithItsTopRowFirst) {
    RgbaPixels image;
    image.width = 3;
    image.height = 2;
    // The last pixel is white with alpha 0: its colour would be lost if writing or reading
    // multiplied colour by alpha.
    image.pixels = {255, 0,   0,  255, 0,  255, 0,  255, 0,   0,   255, 255,   // top row
                    10,  20,  30, 40,  50, 60,  70, 80,  255, 255, 255, 0};    // with alpha
    const std::string path = (dir / "tiny.png").string();
    std::string error;
    ASSERT_TRUE(WritePng(path, image, &error)) << error;
    RgbaPixels back;
    ASSERT_TRUE(ReadPng(path, back, &error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST_F(PngIo, BadImagesAndPathsFailWithAMessage) {
    std::string error;
    RgbaPixels empty;
    EXPECT_FALSE(WritePng((dir / "empty.png").string(), empty, &error));
    EXPECT_NE(error.find("empty.png"), std::string::npos) << error;

    RgbaPixels shortPixels;
    shortPixels.width = 2;
    shortPixels.height = 2;
    // 2x2 RGBA pixels need 16 bytes; only 12 are given.
    shortPixels.pixels.assign(12, 0);
    // Cleared before the next call, so an earlier message cannot satisfy its check.
    error.clear();
    EXPECT_FALSE(WritePng((dir / "short.png").string(), shortPixels, &error));
    EXPECT_FALSE(error.empty());

    RgbaPixels one;
    one.width = one.height = 1;
    one.pixels.assign(4, 255);
    error.clear();
    EXPECT_FALSE(WritePng((dir / "no-such-folder" / "x.png").string(), one, &error));
    EXPECT_FALSE(error.empty());

    // The temporary stream closes at the end of this statement, so the text is on disk before
    // ReadPng opens the file.
    std::ofstream(dir / "text.png") << "not a picture";
    RgbaPixels read;
    error.clear();
    EXPECT_FALSE(ReadPng((dir / "text.png").string(), read, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(ReadPng((dir / "missing.png").string(), read, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine
