/*
 * Turns the bytes of a PNG or JPEG picture into RGBA pixels, no longer on either side than a given
 * limit. DecodeImage checks the byte count, picks a decoder by the leading bytes, and passes the
 * result through ShrinkToFit. Both decoders read the header first and refuse a picture by its
 * pixel count before any pixel buffer is allocated. Failures come back as false with a reason, and
 * the caller's image is written only on success.
 */
#include "engine/render/image_decode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h: the message codes

namespace engine {

namespace {

// The caller may pass a null error to do without the reason. The result is false in every case, so
// a failing path can end in one return statement.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool TooManyPixels(size_t width, size_t height) { return width == 0 || height == 0 || width * height > MAX_DECODED_PIXELS; }

std::string SizeText(size_t width, size_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// The begin call reads only the header, which gives the size to check; the finish call then
// decodes the pixels.
bool DecodePng(std::string_view bytes, RgbaImage& out, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        std::string why = std::string("not a readable PNG (") + png.message + ")";
        png_image_free(&png);
        return Fail(error, why);
    }
    if (TooManyPixels(png.width, png.height)) {
        png_image_free(&png);
        return Fail(error, "a PNG of " + SizeText(png.width, png.height) + " pixels, more than a picture may have");
    }
    // The format has to be set before PNG_IMAGE_SIZE, which derives the buffer size from it: four
    // bytes a pixel, so 3x2 pixels need 24 bytes.
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means tightly packed rows, top row first.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        std::string why = std::string("not a readable PNG (") + png.message + ")";
        png_image_free(&png);
        return Fail(error, why);
    }
    out = std::move(image);
    return true;
}

// libjpeg reports errors by a jump back to the decoder; the C++ objects live in the job, out
// of the jumping frame.
struct JpegError {
    // Has to stay the first member: OnJpegError casts libjpeg's pointer to the manager back to the
    // whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegJob {
    std::string_view bytes;
    int maxSide = 0;
    RgbaImage image;
    std::vector<uint8_t> row;
    std::string error;
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the message code is still at hand; RunJpeg then picks it up at its setjmp.
[[noreturn]] void OnJpegError(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are quiet; a file that ends early is an error, not a picture half grey.
void OnJpegMessage(j_common_ptr info, int level) {
    // Negative levels are warnings, the others trace messages, which are dropped.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) OnJpegError(info);
    if (level < 0) ++info->err->num_warnings;
}

// Replaces the default handler, which prints to stderr.
void NoJpegOutput(j_common_ptr) {}

bool RunJpeg(JpegJob& job) {
    jpeg_decompress_struct info{};
    JpegError err{};
    // Fills in all the default handlers, so the overrides must come after it.
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = &OnJpegError;
    err.manager.emit_message = &OnJpegMessage;
    err.manager.output_message = &NoJpegOutput;
    // Must be set before the first libjpeg call that can fail. As info starts zeroed, destroying
    // it works even if creating it failed.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        job.error = std::string("not a readable JPEG (") + err.message + ")";
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(job.bytes.data()),
                 static_cast<unsigned long>(job.bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (TooManyPixels(info.image_width, info.image_height)) {
        job.error = "a JPEG of " + SizeText(info.image_width, info.image_height) + " pixels, more than a picture may have";
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The decoder shrinks by a power of two for nothing; the rest is averaged afterwards.
    const unsigned longer = std::max(info.image_width, info.image_height);
    // The halving stops before the longer side would drop below maxSide, so no detail is lost that
    // the final size needs. With 4000 pixels and a maxSide of 1000, 2000 and 1000 pass but 500
    // does not, so denom ends at 4.
    unsigned denom = 1;
    while (denom < 8 && job.maxSide > 0 && longer / (denom * 2) >= static_cast<unsigned>(job.maxSide)) denom *= 2;
    info.scale_num = 1;
    info.scale_denom = denom;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // Known only after the start call, and already scaled by denom; the buffers must follow these,
    // not the header's size.
    const size_t width = info.output_width, height = info.output_height;
    job.image.width = static_cast<int>(width);
    job.image.height = static_cast<int>(height);
    job.image.pixels.resize(width * height * 4);
    job.row.resize(width * 3);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which advances output_scanline.
        const size_t y = info.output_scanline;
        JSAMPROW row = job.row.data();
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        uint8_t* to = &job.image.pixels[y * width * 4];
        for (size_t x = 0; x < width; ++x) {
            to[x * 4 + 0] = job.row[x * 3 + 0];
            to[x * 4 + 1] = job.row[x * 3 + 1];
            to[x * 4 + 2] = job.row[x * 3 + 2];
            to[x * 4 + 3] = 255;
        }
    }
    // Raises an error through the same jump if rows were left unread, so leaving the loop early
    // does not pass as success.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The picture may still be longer than maxSide here, since libjpeg was only asked for a power of
// two.
bool DecodeJpeg(std::string_view bytes, int maxSide, RgbaImage& out, std::string* error) {
    JpegJob job;
    job.bytes = bytes;
    job.maxSide = maxSide;
    if (!RunJpeg(job)) return Fail(error, job.error);
    out = std::move(job.image);
    return true;
}

}  // namespace

// Looks at the signature alone; input shorter than a signature is Unknown.
ImageFormat SniffImageFormat(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (bytes.starts_with("\xff\xd8\xff")) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

bool DecodeImage(std::string_view bytes, size_t maxBytes, int maxSide, RgbaImage& out, std::string* error) {
    if (bytes.size() > maxBytes) return Fail(error, "over " + std::to_string(maxBytes) + " bytes");
    RgbaImage image;
    switch (SniffImageFormat(bytes)) {
        case ImageFormat::Png:
            if (!DecodePng(bytes, image, error)) return false;
            break;
        case ImageFormat::Jpeg:
            if (!DecodeJpeg(bytes, maxSide, image, error)) return false;
            break;
        case ImageFormat::Unknown: return Fail(error, "not a PNG or JPEG picture");
    }
    out = ShrinkToFit(std::move(image), maxSide);
    return true;
}

// Averages a box of source pixels into each target pixel. It never enlarges, and a maxSide of 0 or
// less means no limit.
RgbaImage ShrinkToFit(RgbaImage image, int maxSide) {
    const int longer = std::max(image.width, image.height);
    if (maxSide <= 0 || longer <= maxSide || image.width <= 0 || image.height <= 0) return image;
    const double k = static_cast<double>(longer) / maxSide;
    RgbaImage small;
    // Rounded to nearest but kept at 1 or more: 3000x2 with a maxSide of 100 gives k = 30 and a
    // height of 0, raised to 1.
    small.width = std::max(1, static_cast<int>(image.width / k + 0.5));
    small.height = std::max(1, static_cast<int>(image.height / k + 0.5));
    small.pixels.resize(static_cast<size_t>(small.width) * small.height * 4);
    const double sx = static_cast<double>(image.width) / small.width, sy = static_cast<double>(image.height) / small.height;
    for (int y = 0; y < small.height; ++y) {
        // Source rows y0 up to but not including y1, at least one. Five rows shrunk to two give sy
        // = 2.5 and the ranges 0 to 2 and 2 to 5.
        const int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, std::min(image.height, static_cast<int>((y + 1) * sy)));
        for (int x = 0; x < small.width; ++x) {
            const int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, std::min(image.width, static_cast<int>((x + 1) * sx)));
            // Colours weighted by their alpha, so transparent pixels lend no colour to an edge.
            uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int v = y0; v < y1; ++v)
                for (int u = x0; u < x1; ++u) {
                    const uint8_t* p = image.At(u, v);
                    r += uint64_t{p[0]} * p[3];
                    g += uint64_t{p[1]} * p[3];
                    b += uint64_t{p[2]} * p[3];
                    a += p[3];
                    ++n;
                }
            uint8_t* to = &small.pixels[(static_cast<size_t>(y) * small.width + x) * 4];
            // A wholly transparent box has no weight to divide by and becomes black. Otherwise a /
            // 2 rounds to nearest: opaque red beside transparent white stays pure red, with alpha
            // (255 + 1) / 2 = 128.
            to[0] = a ? static_cast<uint8_t>((r + a / 2) / a) : 0;
            to[1] = a ? static_cast<uint8_t>((g + a / 2) / a) : 0;
            to[2] = a ? static_cast<uint8_t>((b + a / 2) / a) : 0;
            to[3] = static_cast<uint8_t>((a + n / 2) / n);
        }
    }
    return small;
}

}  // namespace engine
