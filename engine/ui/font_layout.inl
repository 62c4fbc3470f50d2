// Template part of font.h: laying out glyphs of a label without allocating.
#pragma once

namespace engine {

namespace detail {
inline float LineWidth(const Font& font, std::string_view text, size_t begin, size_t end) {
    float w = 0;
    for (size_t i = begin; i < end;) w += font.GlyphFor(NextCodePoint(text, i)).advance;
    return w;
}
}  // namespace detail

template <class Emit>
void LayoutText(const Font& font, std::string_view text, float fontSize, Vec2 min, Vec2 size, int h, int v,
                Emit&& emit) {
    Vec2 block = font.Measure(text, fontSize);
    // h, v: 0 left/top, 1 centre/middle, 2 right/bottom.
    float top = v == 0 ? min.y + size.y : v == 1 ? min.y + (size.y + block.y) * 0.5f : min.y + block.y;
    float baseline = top - font.Ascender() * fontSize -
                     (font.LineHeight() - (font.Ascender() - font.Descender())) * fontSize * 0.5f;
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        float width = detail::LineWidth(font, text, lineStart, lineEnd) * fontSize;
        float pen = h == 0 ? min.x : h == 1 ? min.x + (size.x - width) * 0.5f : min.x + size.x - width;
        for (size_t i = lineStart; i < lineEnd;) {
            const Glyph& g = font.GlyphFor(NextCodePoint(text, i));
            emit(g, pen, baseline, fontSize);
            pen += g.advance * fontSize;
        }
        baseline -= font.LineHeight() * fontSize;
        lineStart = lineEnd + 1;
    }
}

}  // namespace engine
