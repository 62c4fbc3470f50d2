/*
 * Writes and reads RGBA pixels through libpng's simplified API, where one png_image struct carries
 * the size, the format and any error message. The vector overload checks its buffer and hands over
 * to the pointer overload, which does the writing.
 */
#include "engine/render/png_io.h"

#include <png.h>

namespace engine {

bool WritePng(const std::string& path, const RgbaPixels& image, std::string* error) {
    // Negative sides count as 0, since a cast to size_t would make them huge. A 2 x 3 image needs
    // 24 bytes; an empty one passes here and is refused by the pointer overload.
    if (image.pixels.size() != static_cast<size_t>(image.width > 0 ? image.width : 0) *
                                   static_cast<size_t>(image.height > 0 ? image.height : 0) * 4) {
        if (error) *error = "cannot write '" + path + "': the pixels do not fill the image";
        return false;
    }
    return WritePng(path, image.width, image.height, image.pixels.data(), error);
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error) {
    if (width <= 0 || height <= 0 || !rgba) {
        if (error) *error = "cannot write '" + path + "': the image is empty";
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba, 0, nullptr)) {
        if (error) *error = "cannot write '" + path + "': " + png.message;
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, RgbaPixels& image, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        if (error) *error = "cannot read '" + path + "': " + png.message;
        return false;
    }
    // Set between the two read calls: it asks libpng to convert to RGBA, and PNG_IMAGE_SIZE below
    // depends on it.
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // A failure here leaves `image` already resized, unlike one while opening.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        if (error) *error = "cannot read '" + path + "': " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace engine
