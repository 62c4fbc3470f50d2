// PNG files of 8-bit RGBA pixels, rows top first (screenshots, and reading them back).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows top first
};

// False with a message when the file cannot be written or the image is empty.
bool WritePng(const std::string& path, const RgbaImage& image, std::string* error);
// Reads any 8-bit PNG as RGBA; false with a message when it is missing or not a PNG.
bool ReadPng(const std::string& path, RgbaImage& image, std::string* error);

}  // namespace engine
