// Pictures from the bytes of a PNG or JPEG file (a download, a file read whole), as
// straight-alpha RGBA rows top first, for a RawImage.
//
// Plain code with no shared state: it runs on any thread, so a download can be decoded on
// the thread that fetched it. A picture larger than `maxSide` on its longer side is scaled
// down to it (averaging the pixels each output pixel covers), since it only ever fills part
// of a screen. Files that declare more than MAX_DECODED_PIXELS are refused before anything
// is allocated for them: a small file can claim a vast picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ui/sprites.h"

namespace engine {

enum class ImageFormat { Unknown, Png, Jpeg };

// By the file's signature.
ImageFormat SniffImageFormat(std::string_view bytes);

inline constexpr size_t MAX_DECODED_PIXELS = size_t{8192} * 8192;

// False with why ("not a PNG or JPEG picture", "over N bytes", the decoder's complaint) on
// anything but a whole, readable PNG or JPEG of at most `maxBytes`.
bool DecodeImage(std::string_view bytes, size_t maxBytes, int maxSide, RgbaImage& out, std::string* error);

// `image` scaled down so its longer side is at most `maxSide` (unchanged when it already is).
RgbaImage ShrinkToFit(RgbaImage image, int maxSide);

}  // namespace engine
