#include "engine/render/ui_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/raw_image.h"

namespace engine {

namespace {

// A sprite's rectangle in texture coordinates (v up), half a texel inside its edge so that
// bilinear sampling never reaches the transparent padding around it.
struct SpriteUv {
    Vec2 min{0, 0}, max{1, 1};
    float border = 0;  // of the sprite's side
    int size = 0;
};

SpriteUv UvOf(const SpriteAtlas& atlas, const SpriteAtlas::Entry& e) {
    const float w = static_cast<float>(atlas.image.width), h = static_cast<float>(atlas.image.height);
    SpriteUv uv;
    uv.min = {(e.x + 0.5f) / w, 1 - (e.y + e.size - 0.5f) / h};
    uv.max = {(e.x + e.size - 0.5f) / w, 1 - (e.y + 0.5f) / h};
    uv.border = e.border;
    uv.size = e.size;
    return uv;
}

// Angle swept from the fill's origin to `p` (0..360), in the fill's turning sense; the
// rectangle is treated as a square so a wide bar still sweeps evenly.
float SweptDegrees(Vec2 p, const UIRect& r, int origin, bool clockwise) {
    constexpr float DEG = 57.29577951308232f;
    const float dx = (p.x - r.Center().x) / r.size.x, dy = (p.y - r.Center().y) / r.size.y;
    const float angle = std::atan2(dy, dx) * DEG;
    static constexpr float START[4] = {90, 0, -90, 180};  // top, right, bottom, left
    const float start = START[std::clamp(origin, 0, 3)];
    float s = clockwise ? start - angle : angle - start;
    s = std::fmod(s, 360.0f);
    return s < 0 ? s + 360 : s;
}

// The colour every texel of [x0, x1] x [y0, y1] (inclusive, atlas pixels) has, with `grey`
// the atlas in grey; alpha < 0 when they differ or the rectangle is empty.
Color UniformColor(const RgbaImage& image, int x0, int y0, int x1, int y1, bool grey) {
    constexpr Color MIXED{0, 0, 0, -1};
    if (x1 < x0 || y1 < y0) return MIXED;
    const uint8_t* first = image.At(x0, y0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (std::memcmp(image.At(x, y), first, 4) != 0) return MIXED;
    float r = first[0], g = first[1], b = first[2];
    if (grey) r = g = b = static_cast<float>((first[0] * 77 + first[1] * 151 + first[2] * 28) >> 8);
    return {r / 255.0f, g / 255.0f, b / 255.0f, first[3] / 255.0f};
}

Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// `q` cut to [x0, x1] x [y0, y1] (inside it), its texture coordinates cut alike.
UiQuad Cut(const UiQuad& q, float x0, float y0, float x1, float y1) {
    auto u = [&](float x) { return q.uvMin.x + (q.uvMax.x - q.uvMin.x) * (x - q.min.x) / (q.max.x - q.min.x); };
    auto v = [&](float y) { return q.uvMin.y + (q.uvMax.y - q.uvMin.y) * (y - q.min.y) / (q.max.y - q.min.y); };
    UiQuad c = q;
    c.min = {x0, y0};
    c.max = {x1, y1};
    c.uvMin = {u(x0), v(y0)};
    c.uvMax = {u(x1), v(y1)};
    return c;
}

float Pixels(const UiQuad& q) { return (q.max.x - q.min.x) * (q.max.y - q.min.y); }

// Drawn over anything, a quad of one opaque colour leaves nothing of it to be seen.
bool Hides(const UiQuad& q) { return q.texture == 0 && q.color.a >= 1; }

}  // namespace

UiQuadBuilder::UiQuadBuilder(const SpriteAtlas* sprites, const Font& font) : _sprites(sprites), _font(font) {
    if (!_sprites || _sprites->image.width <= 0) return;
    const RgbaImage& image = _sprites->image;
    _solid.resize(_sprites->entries.size());
    for (size_t i = 0; i < _sprites->entries.size(); ++i) {
        const SpriteAtlas::Entry& e = _sprites->entries[i];
        if (e.size <= 0 || e.x + e.size > image.width || e.y + e.size > image.height) continue;
        Solid& solid = _solid[i];
        const int last = e.size - 1;
        solid.whole = UniformColor(image, e.x, e.y, e.x + last, e.y + last, false);
        solid.greyWhole = UniformColor(image, e.x, e.y, e.x + last, e.y + last, true);
        if (e.border <= 0) continue;
        // The centre's texture coordinates run from border * (size - 1) + 0.5 texels in from
        // each side (UvOf's half-texel inset); bilinear sampling there reaches one texel
        // either way.
        const float inset = e.border * static_cast<float>(last) + 0.5f;
        const int lo = std::max(static_cast<int>(std::floor(inset - 0.5f)), 0);
        const int hi = std::min(static_cast<int>(std::floor(static_cast<float>(e.size) - inset - 0.5f)) + 1, last);
        solid.centre = UniformColor(image, e.x + lo, e.y + lo, e.x + hi, e.y + hi, false);
        solid.greyCentre = UniformColor(image, e.x + lo, e.y + lo, e.x + hi, e.y + hi, true);
    }
}

Color UiQuadBuilder::LookColor(Color c, ButtonLook look) {
    switch (look) {
        case ButtonLook::Pressed: return {c.r * PRESSED_SHADE, c.g * PRESSED_SHADE, c.b * PRESSED_SHADE, c.a};
        case ButtonLook::Disabled: {
            const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            return {grey, grey, grey, c.a * DISABLED_ALPHA};
        }
        default: return c;
    }
}

float UiQuadBuilder::BorderScale(Vec2 screen) {
    if (!(screen.x > 0 && screen.y > 0)) return 1;
    return std::sqrt((screen.x / 1080.0f) * (screen.y / 1920.0f));
}

RgbaImage UiQuadBuilder::GreyAtlas(const RgbaImage& image) {
    RgbaImage grey = image;
    for (size_t i = 0; i + 3 < grey.pixels.size(); i += 4) {
        uint8_t* p = &grey.pixels[i];
        const auto y = static_cast<uint8_t>((p[0] * 77 + p[1] * 151 + p[2] * 28) >> 8);
        p[0] = p[1] = p[2] = y;
    }
    return grey;
}

void UiQuadBuilder::Build(const std::vector<DrawEntry>& list, Vec2 screen, Vec2 drawable) {
    _quads.clear();  // keeps its capacity
    const float borderScale = BorderScale(screen);
    for (const DrawEntry& e : list) {
        if (e.rect.Empty()) continue;
        switch (e.kind) {
            case DrawKind::Image: AddImage(e, borderScale); break;
            case DrawKind::Text: AddText(e); break;
            case DrawKind::Picture: AddPicture(e); break;
        }
    }
    if (!(screen.x > 0 && screen.y > 0)) return;
    const Vec2 k{drawable.x / screen.x, drawable.y / screen.y};
    for (UiQuad& q : _quads) {
        q.min = {q.min.x * k.x, q.min.y * k.y};
        q.max = {q.max.x * k.x, q.max.y * k.y};
    }
    CullHidden();
    MergeLayers();
}

void UiQuadBuilder::AddClipped(const UiQuad& q, Vec2 clipMin, Vec2 clipMax) {
    const float x0 = std::max(q.min.x, clipMin.x), x1 = std::min(q.max.x, clipMax.x);
    const float y0 = std::max(q.min.y, clipMin.y), y1 = std::min(q.max.y, clipMax.y);
    if (!(x1 > x0 && y1 > y0)) return;
    _quads.push_back(Cut(q, x0, y0, x1, y1));
}

void UiQuadBuilder::CullHidden() {
    // From the top quad down, each checked against the opaque ones above it. A pixel belongs
    // to a rectangle by its centre, so pieces cut at an occluder's very edges cover exactly
    // the pixels it leaves.
    _visible.clear();
    _occluders.clear();
    for (size_t i = _quads.size(); i-- > 0;) {
        const UiQuad& q = _quads[i];
        _pieces.clear();
        _pieces.push_back(q);
        for (const UiQuad& o : _occluders) {
            _next.clear();
            for (const UiQuad& p : _pieces) {
                const float x0 = std::max(p.min.x, o.min.x), x1 = std::min(p.max.x, o.max.x);
                const float y0 = std::max(p.min.y, o.min.y), y1 = std::min(p.max.y, o.max.y);
                if (!(x1 > x0 && y1 > y0)) {
                    _next.push_back(p);  // apart
                } else if (x0 == p.min.x && x1 == p.max.x && y0 == p.min.y && y1 == p.max.y) {
                    // wholly hidden
                } else if ((x1 - x0) * (y1 - y0) < CUT_MIN_PIXELS) {
                    _next.push_back(p);
                } else {
                    // Below and above the overlap at full width, then its left and right.
                    if (p.min.y < y0) _next.push_back(Cut(p, p.min.x, p.min.y, p.max.x, y0));
                    if (y1 < p.max.y) _next.push_back(Cut(p, p.min.x, y1, p.max.x, p.max.y));
                    if (p.min.x < x0) _next.push_back(Cut(p, p.min.x, y0, x0, y1));
                    if (x1 < p.max.x) _next.push_back(Cut(p, x1, y0, p.max.x, y1));
                }
            }
            _pieces.swap(_next);
            if (_pieces.empty()) break;
        }
        _visible.insert(_visible.end(), _pieces.begin(), _pieces.end());
        // Its whole rectangle hides what lies below, even where opaque quads above cut it.
        if (Hides(q) && Pixels(q) >= OCCLUDER_MIN_PIXELS) _occluders.push_back(q);
    }
    _quads.assign(_visible.rbegin(), _visible.rend());
}

void UiQuadBuilder::MergeLayers() {
    // Over c with coverage a, c with coverage b leaves c with 1 - (1 - a)(1 - b): the same
    // pixels (to a step of rounding) drawn once. The overlap moves up to the later quad,
    // which is sound when nothing drawn between the two reaches into it.
    constexpr int MAX_MERGES = 64;  // a frame's worth; dimmers come in ones and twos
    auto layer = [](const UiQuad& q) {
        return q.texture == 0 && q.color.a > 0 && q.color.a < 1 && Pixels(q) >= MERGE_MIN_PIXELS;
    };
    int merges = 0;
    for (size_t j = 1; j < _quads.size(); ++j) {
        if (!layer(_quads[j])) continue;
        for (size_t i = j; i-- > 0 && merges < MAX_MERGES;) {
            const UiQuad& a = _quads[i];
            const UiQuad& b = _quads[j];
            if (!layer(a) || a.color.r != b.color.r || a.color.g != b.color.g || a.color.b != b.color.b) continue;
            float x0 = std::max(a.min.x, b.min.x), x1 = std::min(a.max.x, b.max.x);
            float y0 = std::max(a.min.y, b.min.y), y1 = std::min(a.max.y, b.max.y);
            // The overlap shrinks off each quad drawn between the two that reaches into it
            // (a panel's rim beside a dimmer), keeping the largest of what is left beside it.
            for (size_t k = i + 1; k < j && x1 > x0 && y1 > y0; ++k) {
                const UiQuad& q = _quads[k];
                if (!(q.max.x > x0 && q.min.x < x1 && q.max.y > y0 && q.min.y < y1) || !(q.color.a > 0)) continue;
                const float left = (q.min.x - x0) * (y1 - y0), right = (x1 - q.max.x) * (y1 - y0);
                const float below = (q.min.y - y0) * (x1 - x0), above = (y1 - q.max.y) * (x1 - x0);
                const float best = std::max({left, right, below, above});
                if (!(best > 0)) {
                    x1 = x0;  // nothing left
                } else if (best == left) {
                    x1 = q.min.x;
                } else if (best == right) {
                    x0 = q.max.x;
                } else if (best == below) {
                    y1 = q.min.y;
                } else {
                    y0 = q.max.y;
                }
            }
            if (!(x1 > x0 && y1 > y0) || (x1 - x0) * (y1 - y0) < MERGE_MIN_PIXELS) continue;
            // a keeps what lies outside the overlap, b likewise, and b's place gets the overlap
            // with both coverages. Quads marked with alpha 0 are dropped at the end.
            UiQuad both = Cut(b, x0, y0, x1, y1);
            both.color.a = 1 - (1 - a.color.a) * (1 - b.color.a);
            auto around = [&](const UiQuad& p, std::vector<UiQuad>& out) {
                if (p.min.y < y0) out.push_back(Cut(p, p.min.x, p.min.y, p.max.x, y0));
                if (y1 < p.max.y) out.push_back(Cut(p, p.min.x, y1, p.max.x, p.max.y));
                if (p.min.x < x0) out.push_back(Cut(p, p.min.x, y0, x0, y1));
                if (x1 < p.max.x) out.push_back(Cut(p, x1, y0, p.max.x, y1));
            };
            _pieces.clear();
            around(a, _pieces);
            _next.clear();
            around(b, _next);
            _next.push_back(both);
            // Splice: a's pieces where a was, b's pieces and the overlap where b was.
            _visible.clear();
            _visible.insert(_visible.end(), _quads.begin(), _quads.begin() + static_cast<std::ptrdiff_t>(i));
            _visible.insert(_visible.end(), _pieces.begin(), _pieces.end());
            _visible.insert(_visible.end(), _quads.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            _quads.begin() + static_cast<std::ptrdiff_t>(j));
            const size_t firstOfB = _visible.size();
            _visible.insert(_visible.end(), _next.begin(), _next.end());
            _visible.insert(_visible.end(), _quads.begin() + static_cast<std::ptrdiff_t>(j + 1), _quads.end());
            _quads.swap(_visible);
            ++merges;
            // b's pieces may overlap other quads like a: they are looked at next.
            j = firstOfB - 1;  // the loop's ++j lands on firstOfB (size_t wraps round from 0)
            break;
        }
    }
}

void UiQuadBuilder::AddImage(const DrawEntry& e, float borderScale) {
    const UIRect& r = e.rect;
    const bool filled = e.fillMethod != FillMethod::None;
    if (filled && !(e.fillAmount > 0)) return;

    SpriteUv uv;
    uint32_t texture = 0;  // an image without a (known) sprite is a plain rectangle
    bool sprited = false;
    Color whole{0, 0, 0, -1}, centre{0, 0, 0, -1};  // see Solid
    if (_sprites && !e.sprite.empty()) {
        if (const SpriteAtlas::Entry* s = _sprites->Find(e.sprite)) {
            uv = UvOf(*_sprites, *s);
            const bool disabled = e.look == ButtonLook::Disabled;
            texture = disabled ? _greySpriteTexture : _spriteTexture;
            sprited = true;
            const size_t index = static_cast<size_t>(s - _sprites->entries.data());
            if (index < _solid.size() && texture != 0) {
                const Solid& solid = _solid[index];
                whole = disabled ? solid.greyWhole : solid.whole;
                centre = disabled ? solid.greyCentre : solid.centre;
            }
        }
    }

    // The pieces before filling: one quad, or nine when the sprite keeps a border.
    UiQuad pieces[9];
    int count = 0;
    const Color color = LookColor(e.color, e.look);
    const Vec2 rMax = r.Max();
    if (sprited && uv.border > 0) {
        const float px = uv.border * static_cast<float>(uv.size) * borderScale;
        const float bx = std::min(px, r.size.x * 0.5f), by = std::min(px, r.size.y * 0.5f);
        const float bu = (uv.max.x - uv.min.x) * uv.border, bv = (uv.max.y - uv.min.y) * uv.border;
        const float xs[4] = {r.min.x, r.min.x + bx, rMax.x - bx, rMax.x};
        const float ys[4] = {r.min.y, r.min.y + by, rMax.y - by, rMax.y};
        const float us[4] = {uv.min.x, uv.min.x + bu, uv.max.x - bu, uv.max.x};
        const float vs[4] = {uv.min.y, uv.min.y + bv, uv.max.y - bv, uv.max.y};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                if (!(xs[i + 1] > xs[i] && ys[j + 1] > ys[j])) continue;
                pieces[count++] = {{xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, color, texture};
                if (i == 1 && j == 1 && centre.a >= 0) {
                    pieces[count - 1].color = Times(color, centre);
                    pieces[count - 1].texture = 0;
                }
            }
        if (whole.a >= 0)
            for (int i = 0; i < count; ++i) {
                pieces[i].color = Times(color, whole);
                pieces[i].texture = 0;
            }
    } else if (whole.a >= 0) {
        pieces[count++] = {r.min, rMax, uv.min, uv.max, Times(color, whole), 0};
    } else {
        pieces[count++] = {r.min, rMax, uv.min, uv.max, color, texture};
    }

    auto emit = [&](Vec2 clipMin, Vec2 clipMax) {
        for (int i = 0; i < count; ++i) AddClipped(pieces[i], clipMin, clipMax);
    };
    const float a = filled ? std::min(e.fillAmount, 1.0f) : 1.0f;
    switch (filled ? e.fillMethod : FillMethod::None) {
        case FillMethod::Horizontal: {
            const float w = r.size.x * a;
            if (e.fillOrigin == 1)
                emit({rMax.x - w, r.min.y}, rMax);
            else
                emit(r.min, {r.min.x + w, rMax.y});
            break;
        }
        case FillMethod::Vertical: {
            const float h = r.size.y * a;
            if (e.fillOrigin == 1)
                emit({r.min.x, rMax.y - h}, rMax);
            else
                emit(r.min, {rMax.x, r.min.y + h});
            break;
        }
        case FillMethod::Radial360: {
            if (a >= 1) {
                emit(r.min, rMax);
                break;
            }
            // Without a shader: a grid of cells kept where their centre is inside the swept
            // angle, each column's run of kept cells drawn as one quad.
            const float limit = a * 360;
            const int cells = std::clamp(static_cast<int>(std::max(r.size.x, r.size.y) / RADIAL_CELL_PIXELS), 8,
                                         RADIAL_MAX_CELLS) & ~1;
            const float cw = r.size.x / cells, ch = r.size.y / cells;
            for (int i = 0; i < cells; ++i) {
                const float x0 = r.min.x + cw * i;
                int run = -1;
                for (int j = 0; j <= cells; ++j) {
                    const bool in = j < cells &&
                                    SweptDegrees({x0 + cw * 0.5f, r.min.y + ch * (j + 0.5f)}, r, e.fillOrigin,
                                                 e.fillClockwise) < limit;
                    if (in && run < 0) run = j;
                    if (!in && run >= 0) {
                        emit({x0, r.min.y + ch * run}, {x0 + cw, r.min.y + ch * j});
                        run = -1;
                    }
                }
            }
            break;
        }
        case FillMethod::None: emit(r.min, rMax); break;
    }
}

void UiQuadBuilder::SetPictureTexture(const RgbaImage* picture, uint32_t texture) {
    for (auto it = _pictures.begin(); it != _pictures.end(); ++it) {
        if (it->first != picture) continue;
        if (texture)
            it->second = texture;
        else
            _pictures.erase(it);
        return;
    }
    if (texture) _pictures.emplace_back(picture, texture);
}

uint32_t UiQuadBuilder::PictureTexture(const RgbaImage* picture) const {
    for (const auto& [key, texture] : _pictures)
        if (key == picture) return texture;
    return 0;
}

void UiQuadBuilder::AddPicture(const DrawEntry& e) {
    const uint32_t texture = PictureTexture(e.picture);
    if (!texture) return;
    // Rows are top first in the texture, v runs up: the whole texture, upright.
    _quads.push_back({e.rect.min, e.rect.Max(), {0, 0}, {1, 1}, e.color, texture});
}

void UiQuadBuilder::AddText(const DrawEntry& e) {
    if (e.text.empty() || !(e.fontSize > 0)) return;
    const float aw = static_cast<float>(_font.AtlasWidth()), ah = static_cast<float>(_font.AtlasHeight());
    const Color color = LookColor(e.color, e.look);
    LayoutText(_font, e.text, e.fontSize, e.rect.min, e.rect.size, static_cast<int>(e.alignment),
               static_cast<int>(e.verticalAlignment), [&](const Glyph& g, float pen, float baseline, float scale) {
                   if (g.width <= 0 || g.height <= 0) return;  // a space
                   const float k = scale / static_cast<float>(Font::ATLAS_PIXEL_SIZE);
                   UiQuad q;
                   q.min = {pen + g.bearingX * scale, baseline + g.bearingY * scale - g.height * k};
                   q.max = {q.min.x + g.width * k, baseline + g.bearingY * scale};
                   q.uvMin = {g.atlasX / aw, 1 - (g.atlasY + g.height) / ah};
                   q.uvMax = {(g.atlasX + g.width) / aw, 1 - g.atlasY / ah};
                   q.color = color;
                   q.texture = _glyphTexture;
                   _quads.push_back(q);
               });
}

// ---- UiPass -----------------------------------------------------------------------------

UiPass::Atlases UiPass::BuildAtlases(std::shared_ptr<const SpriteCatalogue> catalogue) {
    Atlases atlases;
    atlases.catalogue = std::move(catalogue);
    if (atlases.catalogue) {
        atlases.sprites = BuildSpriteAtlas(*atlases.catalogue);
        atlases.grey = UiQuadBuilder::GreyAtlas(atlases.sprites.image);
    }
    return atlases;
}

UiPass::UiPass() : UiPass(SpriteCatalogue::Load(), Font::Default()) {}

UiPass::UiPass(std::shared_ptr<const SpriteCatalogue> catalogue, const Font& font)
    : UiPass(BuildAtlases(std::move(catalogue)), font) {}

UiPass::UiPass(Atlases atlases, const Font& font)
    : _catalogue(std::move(atlases.catalogue)),
      _atlas(std::move(atlases.sprites)),
      _grey(std::move(atlases.grey)),
      _font(font),
      _builder(_catalogue ? &_atlas : nullptr, _font) {}

void UiPass::Upload(Renderer& renderer) {
    uint32_t sprites = 0, grey = 0;
    if (_catalogue && _atlas.image.width > 0) {
        sprites = renderer.CreateTexture(_atlas.image.width, _atlas.image.height, _atlas.image.pixels.data());
        grey = renderer.CreateTexture(_grey.width, _grey.height, _grey.pixels.data());
        _grey = RgbaImage{};
    }
    // The coverage atlas becomes white with coverage as alpha, so texts take their colour.
    const std::vector<uint8_t>& coverage = _font.AtlasPixels();
    std::vector<uint8_t> rgba(coverage.size() * 4, 255);
    for (size_t i = 0; i < coverage.size(); ++i) rgba[i * 4 + 3] = coverage[i];
    const uint32_t glyphs = renderer.CreateTexture(_font.AtlasWidth(), _font.AtlasHeight(), rgba.data());
    _builder.SetTextures(sprites, grey, glyphs);
    _uploaded = true;
}

void UiPass::SyncPictures(Renderer& renderer, const std::vector<DrawEntry>& list) {
    // First the pictures that went: a new picture may have been made where one of them was.
    for (size_t i = _pictures.size(); i-- > 0;) {
        if (!_pictures[i].picture.expired()) continue;
        _builder.SetPictureTexture(_pictures[i].key, 0);
        renderer.DestroyTexture(_pictures[i].texture);
        _pictures.erase(_pictures.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (const DrawEntry& e : list) {
        if (e.kind != DrawKind::Picture || _builder.PictureTexture(e.picture)) continue;
        const RawImage* raw = e.object ? e.object->GetComponent<RawImage>() : nullptr;
        if (!raw || raw->Picture().get() != e.picture) continue;
        const RgbaImage& picture = *raw->Picture();
        const uint32_t texture = renderer.CreateTexture(picture.width, picture.height, picture.pixels.data());
        if (!texture) continue;
        _pictures.push_back({raw->Picture(), e.picture, texture});
        _builder.SetPictureTexture(e.picture, texture);
    }
}

void UiPass::Draw(Renderer& renderer, UISystem& ui, int width, int height) {
    if (!_uploaded) Upload(renderer);
    const std::vector<DrawEntry>& list = ui.DrawList();
    SyncPictures(renderer, list);
    _builder.Build(list, Input::ScreenSize(), {static_cast<float>(width), static_cast<float>(height)});
    const std::vector<UiQuad>& quads = _builder.Quads();
    if (!quads.empty()) renderer.DrawUi(quads.data(), quads.size());
}

}  // namespace engine
