/*
 * Rasterises a font file through FreeType into one atlas plus metrics per unit of font size, then
 * answers lookups and measurements from those tables alone. Font::Load tries FontBuilder::FromFile
 * and turns to FixedWidth if that fails, so a caller gets usable metrics either way. Both paths
 * end in Index, which fills the tables GlyphFor reads, and both must add glyphs in code point
 * order because higher code points are found by binary search. Measure and BestFitSize work
 * through NextCodePoint and GlyphFor and need neither FreeType nor the atlas.
 */
#include "engine/ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {

constexpr int ATLAS_WIDTH = 512;
constexpr int ATLAS_PADDING = 1;  // keeps neighbours out of a glyph's filtered edge

// What labels show: printable ASCII, Latin-1, and a few symbols of scores and prices.
std::vector<uint32_t> CoveredCodePoints() {
    std::vector<uint32_t> cps;
    for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    // 0x00D7 already lies in the Latin-1 range above, so the search keeps it from being listed
    // twice.
    for (uint32_t c : {0x2022u, 0x2026u, 0x20ACu, 0x2190u, 0x2192u, 0x2605u, 0x2713u, 0x00D7u})
        if (std::find(cps.begin(), cps.end(), c) == cps.end()) cps.push_back(c);
    // Glyphs are appended in this order, and the binary search in GlyphFor relies on it.
    std::sort(cps.begin(), cps.end());
    return cps;
}

}  // namespace

struct FontBuilder {
    static void Index(Font& f) {
        std::fill(std::begin(f._latin), std::end(f._latin), int16_t{0});
        for (size_t i = 0; i < f._glyphs.size(); ++i) {
            uint32_t cp = f._glyphs[i].codePoint;
            // Stored plus one so that 0 can mean "no glyph": the glyph at index 0 is stored as 1.
            if (cp < 256) f._latin[cp] = static_cast<int16_t>(i + 1);
            // In a font without '?' the index stays at its default 0, and uncovered code points
            // get the first glyph.
            if (cp == '?') f._fallbackGlyph = static_cast<int>(i);
        }
    }

    static Font FixedWidth() {
        Font f;
        f._fallback = true;
        for (uint32_t cp : CoveredCodePoints()) {
            Glyph g;
            g.codePoint = cp;
            // Ten characters at size 20 measure 10 * 0.6 * 20 = 120 units. Bitmap width and height
            // stay 0, so there is nothing to draw.
            g.advance = 0.6f;
            f._glyphs.push_back(g);
        }
        Index(f);
        return f;
    }

    static bool FromFile(const std::string& path, Font& f, std::string& error) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib)) return error = "FreeType did not start", false;
        FT_Face face = nullptr;
        // BuildFace can leave early at several points; it hands the face out by reference so that
        // it is released here on each path, before the library that owns it.
        bool ok = BuildFace(lib, face, path, f, error);
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return ok;
    }

    static bool BuildFace(FT_Library lib, FT_Face& face, const std::string& path, Font& f, std::string& error) {
        if (FT_New_Face(lib, path.c_str(), 0, &face)) return error = "cannot open font '" + path + "'", false;
        if (FT_Set_Pixel_Sizes(face, 0, Font::ATLAS_PIXEL_SIZE))
            return error = "font '" + path + "' has no scalable size", false;
        // Face metrics are in design units: with 2048 to the em, an ascender of 1024 becomes 0.5.
        const float em = static_cast<float>(face->units_per_EM);
        f._ascender = static_cast<float>(face->ascender) / em;
        f._descender = static_cast<float>(face->descender) / em;
        f._lineHeight = static_cast<float>(face->height) / em;
        const float px = static_cast<float>(Font::ATLAS_PIXEL_SIZE);

        struct Bitmap {
            std::vector<uint8_t> pixels;
        };
        std::vector<Bitmap> bitmaps;
        for (uint32_t cp : CoveredCodePoints()) {
            FT_UInt index = FT_Get_Char_Index(face, cp);
            // Index 0 is FreeType's missing glyph. Skipping it lets GlyphFor answer with '?',
            // while a space is kept regardless.
            if (index == 0 && cp != ' ') continue;
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
            // The next FT_Load_Glyph overwrites this slot, so metrics and pixels are copied out
            // now. Its linear advance is 16.16 fixed point: 1572864 / 65536 is 24 pixels, and 24 /
            // 48 is an advance of 0.5.
            FT_GlyphSlot slot = face->glyph;
            Glyph g;
            g.codePoint = cp;
            // The unhinted advance, so widths scale exactly with the font size.
            g.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f / px;
            g.bearingX = static_cast<float>(slot->bitmap_left) / px;
            g.bearingY = static_cast<float>(slot->bitmap_top) / px;
            g.width = static_cast<int>(slot->bitmap.width);
            g.height = static_cast<int>(slot->bitmap.rows);
            Bitmap b;
            b.pixels.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
            // The source rows are `pitch` bytes apart, which may be more than the width; the copy
            // is packed tightly.
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    b.pixels[static_cast<size_t>(y * g.width + x)] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
            f._glyphs.push_back(g);
            bitmaps.push_back(std::move(b));
        }
        if (f._glyphs.empty()) return error = "font '" + path + "' has none of the needed glyphs", false;

        // Shelf packing, rows of the tallest glyph.
        int x = ATLAS_PADDING, y = ATLAS_PADDING, shelf = 0;
        for (Glyph& g : f._glyphs) {
            // A glyph 30 wide at x = 482 would need 513 of the 512 columns, so it starts the next
            // shelf.
            if (x + g.width + ATLAS_PADDING > ATLAS_WIDTH) {
                x = ATLAS_PADDING;
                y += shelf + ATLAS_PADDING;
                shelf = 0;
            }
            g.atlasX = x;
            g.atlasY = y;
            x += g.width + ATLAS_PADDING;
            shelf = std::max(shelf, g.height);
        }
        // The height is the next power of two: 300 used rows give 512.
        int height = 1;
        while (height < y + shelf + ATLAS_PADDING) height *= 2;
        f._atlasWidth = ATLAS_WIDTH;
        f._atlasHeight = height;
        f._atlas.assign(static_cast<size_t>(ATLAS_WIDTH) * static_cast<size_t>(height), 0);
        // Pixels wait until now because the atlas height is known only once each glyph is placed.
        // `bitmaps` and `_glyphs` were filled together, so one index serves both.
        for (size_t i = 0; i < f._glyphs.size(); ++i) {
            const Glyph& g = f._glyphs[i];
            for (int row = 0; row < g.height; ++row)
                std::copy_n(bitmaps[i].pixels.begin() + row * g.width, g.width,
                            f._atlas.begin() + (g.atlasY + row) * ATLAS_WIDTH + g.atlasX);
        }
        f._fallback = false;
        Index(f);
        return true;
    }
};

Font Font::Load(const std::string& path) {
    Font f;
    std::string error;
    if (FontBuilder::FromFile(path, f, error)) return f;
    Log::Error("ui: " + error + "; text uses fixed-width metrics");
    return FontBuilder::FixedWidth();
}

const Font& Font::Default() {
    // Initialised once, on the first call; a fallback chosen then stays for the rest of the run.
    static const Font font = Load(DEFAULT_PATH);
    return font;
}

const Glyph& Font::GlyphFor(uint32_t codePoint) const {
    if (codePoint < 256) {
        int16_t i = _latin[codePoint];
        return _glyphs[i ? static_cast<size_t>(i - 1) : static_cast<size_t>(_fallbackGlyph)];
    }
    auto it = std::lower_bound(_glyphs.begin(), _glyphs.end(), codePoint,
                               [](const Glyph& g, uint32_t cp) { return g.codePoint < cp; });
    if (it != _glyphs.end() && it->codePoint == codePoint) return *it;
    return _glyphs[static_cast<size_t>(_fallbackGlyph)];
}

Vec2 Font::Measure(std::string_view text, float fontSize) const {
    float widest = 0, line = 0;
    int lines = 1;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = NextCodePoint(text, i);
        // A trailing newline still adds a line, so "a\n" is two lines high, and empty text is one.
        if (cp == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            continue;
        }
        line += GlyphFor(cp).advance;
    }
    widest = std::max(widest, line);
    return {widest * fontSize, static_cast<float>(lines) * _lineHeight * fontSize};
}

// `i` must be less than text.size(). Each call advances it by at least one byte, so loops over
// damaged text still end.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // The lead byte's top bits give the number of bytes to follow: 110 one, 1110 two, 11110 three.
    // A stray continuation byte gives -1.
    int extra = (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9 that is 3, and (3 << 6) | 0x29 gives
    // 0xE9.
    uint32_t cp = b0 & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a start of its own.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

float BestFitSize(const Font& font, std::string_view text, float size, float minSize, Vec2 box) {
    // Measurements are linear in the size: one measure at size 1 gives the answer.
    Vec2 unit = font.Measure(text, 1);
    if (unit.x * size <= box.x && unit.y * size <= box.y) return size;
    // Text measuring 10 by 1.2 at size 1, wanted at 20 in a 100 by 30 box, is limited by its width
    // to size 10.
    float fit = size;
    if (unit.x > 0) fit = std::min(fit, box.x / unit.x);
    if (unit.y > 0) fit = std::min(fit, box.y / unit.y);
    fit = std::floor(fit);
    // std::clamp needs its low bound no higher than its high one, hence the min when `minSize`
    // exceeds `size`.
    return std::clamp(fit, std::min(minSize, size), size);
}

}  // namespace engine
