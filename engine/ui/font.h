// Font: glyph metrics and a glyph atlas for text labels, from DejaVu Sans.
//
// The font is read once (Font::Default) and rasterised at ATLAS_PIXEL_SIZE into an 8-bit
// coverage atlas that the renderer uploads as it is; every metric scales linearly from
// there, so measuring a label at any size is a sum of advances and allocates nothing.
// Without the font file (a bare headless machine) one error is logged and fixed-width
// metrics stand in: layout and best fit still work, the atlas is blank.
//
// Covered: printable ASCII, Latin-1 and a few symbols; any other code point is drawn and
// measured as '?'. Text is UTF-8; '\n' starts a new line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace engine {

struct Glyph {
    uint32_t codePoint = 0;
    // Per unit of font size (a 1-pixel font): the pen's advance, and the bitmap's offset from
    // the pen on the baseline to its left and top edges (y up).
    float advance = 0;
    float bearingX = 0, bearingY = 0;
    // The glyph's bitmap in the atlas, in atlas pixels (x, y from the atlas's top-left row).
    int atlasX = 0, atlasY = 0, width = 0, height = 0;
};

class Font {
public:
    static constexpr const char* DEFAULT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr int ATLAS_PIXEL_SIZE = 48;

    // DejaVu Sans, loaded on first use.
    static const Font& Default();
    // A font from `path`; on failure logs one error and returns the fixed-width stand-in.
    static Font Load(const std::string& path);

    bool IsFallback() const { return _fallback; }

    // Per unit of font size: baseline to the top of tall letters (positive), to the bottom of
    // descenders (negative), and from one baseline to the next.
    float Ascender() const { return _ascender; }
    float Descender() const { return _descender; }
    float LineHeight() const { return _lineHeight; }

    // The glyph drawn for `codePoint` ('?' for one not covered).
    const Glyph& GlyphFor(uint32_t codePoint) const;

    // Width of the widest line and height of all lines, at `fontSize`.
    Vec2 Measure(std::string_view text, float fontSize) const;

    // Coverage atlas, one byte a pixel, rows from the top.
    int AtlasWidth() const { return _atlasWidth; }
    int AtlasHeight() const { return _atlasHeight; }
    const std::vector<uint8_t>& AtlasPixels() const { return _atlas; }

private:
    friend struct FontBuilder;
    bool _fallback = true;
    float _ascender = 0.8f, _descender = -0.2f, _lineHeight = 1.2f;
    std::vector<Glyph> _glyphs;        // sorted by code point
    int16_t _latin[256] = {};          // index into _glyphs + 1 for code points below 256; 0: none
    int _fallbackGlyph = 0;            // '?'
    int _atlasWidth = 1, _atlasHeight = 1;
    std::vector<uint8_t> _atlas = std::vector<uint8_t>(1, 0);
};

// Reads one code point from UTF-8 at `i` and moves past it (U+FFFD for a bad byte).
uint32_t NextCodePoint(std::string_view text, size_t& i);

// The largest size in [minSize, size] at which `text` fits `box` (whole units; minSize when
// nothing fits).
float BestFitSize(const Font& font, std::string_view text, float size, float minSize, Vec2 box);

// Calls `emit(glyph, penX, baselineY, scale)` for every glyph of `text` laid out at
// `fontSize` inside the rectangle (`min`, `size`, y up), each line aligned by `h`, the block
// by `v` (0 left/top, 1 centre/middle, 2 right/bottom). `scale` is the font size: a glyph's
// per-unit metrics times it are the rectangle's units, its atlas pixels times
// scale / ATLAS_PIXEL_SIZE too.
template <class Emit>
void LayoutText(const Font& font, std::string_view text, float fontSize, Vec2 min, Vec2 size, int h, int v,
                Emit&& emit);

}  // namespace engine

#include "engine/ui/font_layout.inl"
