// PNG files of 8-bit RGBA pixels, rows top first (screenshots, and reading them back).
// Any image held as width * height * 4 bytes, rows top first, can be written through the
// pointer overload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct RgbaPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows top first
};

// False with a message when the file cannot be written or the image is empty.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error);
bool WritePng(const std::string& path, const RgbaPixels& image, std::string* error);
// Reads any 8-bit PNG as RGBA; false with a message when it is missing or not a PNG.
bool ReadPng(const std::string& path, RgbaPixels& image, std::string* error);

}  // namespace engine
