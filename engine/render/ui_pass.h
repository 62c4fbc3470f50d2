// UI pass: turns the UI toolkit's draw list into the renderer's UI quads.
//
// UiQuadBuilder is plain code (no GL) so the conversion runs headless: images become sprite
// quads from the sprite atlas (nine-sliced where the sprite has a border, clipped by their
// fill, tinted, darker while pressed and greyed while disabled), texts become glyph quads
// from the font atlas. Everything is laid out in screen pixels (Input::ScreenSize()) and
// mapped to the drawable size at the end, so a high-DPI or resized window shows the same
// picture. Quads of one plain colour carry no texture (texture 0), which the renderer draws
// without sampling. Its quad buffer is kept between frames: a steady frame allocates nothing.
//
// Pictures (RawImage) are one quad each, their texture found by the picture they show
// (SetPictureTexture); a picture with no texture yet is not drawn.
//
// UiPass owns the builder and the atlas textures (sprites, sprites in grey, glyphs): it
// uploads them at the first frame it draws and never again. Each picture gets a texture of
// its own at the first frame that draws it, destroyed at the first frame after nobody holds
// the picture any more. The textures belong to the renderer's GL context and go with it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/font.h"
#include "engine/ui/sprites.h"
#include "engine/ui/ui_system.h"

namespace engine {

class UiQuadBuilder {
public:
    // Radial fills are approximated by a grid of cells about this many pixels a side (at
    // most RADIAL_MAX_CELLS a side, an even number so halves and quarters are exact), each
    // column's run of cells merged into one quad.
    static constexpr float RADIAL_CELL_PIXELS = 1.5f;
    static constexpr int RADIAL_MAX_CELLS = 96;
    // How much a pressed button's image darkens, and how a disabled one fades.
    static constexpr float PRESSED_SHADE = 0.72f;
    static constexpr float DISABLED_ALPHA = 0.6f;
    // Only opaque quads of at least this many drawable pixels hide others, and only a
    // hidden part of at least this many is worth cutting a quad into pieces for.
    static constexpr float OCCLUDER_MIN_PIXELS = 32 * 32;
    static constexpr float CUT_MIN_PIXELS = 32 * 32;
    // See-through quads are merged only over overlaps of at least this many pixels.
    static constexpr float MERGE_MIN_PIXELS = 64 * 64;

    // Both must outlive the builder; `sprites` may be null (images draw plain).
    UiQuadBuilder(const SpriteAtlas* sprites, const Font& font);

    // `greySpriteTexture` is the sprite atlas in grey (GreyAtlas): disabled buttons sample it,
    // since a tint alone cannot take the colour out of a green button.
    void SetTextures(uint32_t spriteTexture, uint32_t greySpriteTexture, uint32_t glyphTexture) {
        _spriteTexture = spriteTexture;
        _greySpriteTexture = greySpriteTexture;
        _glyphTexture = glyphTexture;
    }

    // The texture that shows `picture` (0 forgets it). The builder keeps the pointer only to
    // match draw entries: the caller says when the picture goes.
    void SetPictureTexture(const RgbaImage* picture, uint32_t texture);
    uint32_t PictureTexture(const RgbaImage* picture) const;

    // Replaces the quads with those of `list`, drawn on a screen of `screen` pixels that
    // fills a drawable of `drawable` pixels. Whatever a later opaque quad of one colour
    // covers is left out: a quad wholly under one is dropped, a large one partly under one
    // is cut into the pieces around it (the same pixels, each drawn once fewer: panels over
    // screen-wide dimmers and stacked panels are most of a menu's pixels). Where two large
    // see-through quads of the same plain colour overlap with nothing drawn between them
    // there, the overlap is drawn once with their combined coverage (a dimmer over a dimmer).
    void Build(const std::vector<DrawEntry>& list, Vec2 screen, Vec2 drawable);
    const std::vector<UiQuad>& Quads() const { return _quads; }

    // The colour an image is drawn in for its button look.
    static Color LookColor(Color color, ButtonLook look);
    // Screen pixels per sprite pixel for nine-slice borders: the scale of a screen-covering
    // canvas of the default reference resolution, so borders shrink and grow with the UI.
    static float BorderScale(Vec2 screen);
    // The same pixels by their luminance, alpha kept.
    static RgbaImage GreyAtlas(const RgbaImage& image);

private:
    void AddImage(const DrawEntry& e, float borderScale);
    void AddText(const DrawEntry& e);
    void AddPicture(const DrawEntry& e);
    // Appends `q` cut to the rectangle [clipMin, clipMax], its texture coordinates cut alike.
    void AddClipped(const UiQuad& q, Vec2 clipMin, Vec2 clipMax);
    // Drops what later opaque quads of one colour paint over (see Build).
    void CullHidden();
    // Draws once where two see-through quads of one colour lie over each other (see Build).
    void MergeLayers();

    // Where a sprite (or a nine-sliced sprite's centre) is one colour throughout, as far as
    // its sampling reaches, its quad is drawn as that colour with no texture: the same
    // pixels, at a fraction of the cost to a software rasteriser (large panels and the
    // screen-wide dimmers are such quads). Per atlas entry; alpha < 0: not one colour.
    struct Solid {
        Color whole{0, 0, 0, -1}, centre{0, 0, 0, -1};
        Color greyWhole{0, 0, 0, -1}, greyCentre{0, 0, 0, -1};
    };
    std::vector<Solid> _solid;
    const SpriteAtlas* _sprites;
    const Font& _font;
    uint32_t _spriteTexture = 0, _greySpriteTexture = 0, _glyphTexture = 0;
    std::vector<std::pair<const RgbaImage*, uint32_t>> _pictures;
    std::vector<UiQuad> _quads;
    std::vector<UiQuad> _visible, _pieces, _next;  // CullHidden's, kept between frames
    std::vector<UiQuad> _occluders;
};

class UiPass {
public:
    // The pictures the pass uploads at its first frame. Painting them is plain code that
    // touches nothing shared, so a window can have it done on another thread while the GL
    // context and the scene are being made.
    struct Atlases {
        std::shared_ptr<const SpriteCatalogue> catalogue;
        SpriteAtlas sprites;
        RgbaImage grey;  // the sprites in grey, for disabled buttons
    };
    static Atlases BuildAtlases(std::shared_ptr<const SpriteCatalogue> catalogue);

    // Uses the shipped sprite catalogue and the default font.
    UiPass();
    UiPass(std::shared_ptr<const SpriteCatalogue> catalogue, const Font& font);
    UiPass(Atlases atlases, const Font& font);

    // Draws the scene's UI over whatever the renderer drew so far.
    void Draw(Renderer& renderer, UISystem& ui, int width, int height);
    const UiQuadBuilder& Builder() const { return _builder; }
    // Picture textures alive now.
    size_t PictureTextureCount() const { return _pictures.size(); }

private:
    void Upload(Renderer& renderer);
    // Uploads the pictures of `list` that have no texture yet; drops the textures of
    // pictures nobody holds.
    void SyncPictures(Renderer& renderer, const std::vector<DrawEntry>& list);

    struct PictureTexture {
        std::weak_ptr<const RgbaImage> picture;
        const RgbaImage* key = nullptr;
        uint32_t texture = 0;
    };
    std::vector<PictureTexture> _pictures;

    std::shared_ptr<const SpriteCatalogue> _catalogue;
    SpriteAtlas _atlas;
    RgbaImage _grey;  // emptied once uploaded
    const Font& _font;
    UiQuadBuilder _builder;
    bool _uploaded = false;
};

}  // namespace engine
