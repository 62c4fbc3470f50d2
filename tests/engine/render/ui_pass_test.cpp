// The UI pass's conversion of the draw list into quads, headless: fills, nine-slices, looks,
// text layout, the screen-to-drawable mapping, and the one-time atlas upload.
#include "engine/render/ui_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "../ui/ui_fixture.h"

namespace engine::test {
namespace {

constexpr uint32_t SPRITE_TEXTURE = 7, GREY_TEXTURE = 8, GLYPH_TEXTURE = 9;
constexpr Vec2 SCREEN{1080, 1920};  // border scale 1: sprite pixels are screen pixels

// A 256x256 atlas holding a plain 64-pixel sprite and a 128-pixel one with a quarter border,
// both patterned (no one colour anywhere), so their quads sample the atlas.
SpriteAtlas SmallAtlas() {
    SpriteAtlas atlas;
    atlas.image.width = atlas.image.height = 256;
    atlas.image.pixels.assign(256 * 256 * 4, 255);
    for (size_t i = 0; i < atlas.image.pixels.size(); i += 4) atlas.image.pixels[i] = static_cast<uint8_t>(i / 4 % 7 * 30);
    atlas.entries.push_back({"coin", 0, 0, 64, 0});
    atlas.entries.push_back({"panel", 128, 128, 128, 0.25f});
    return atlas;
}

DrawEntry ImageEntry(const char* sprite, Vec2 min, Vec2 size) {
    DrawEntry e;
    e.kind = DrawKind::Image;
    e.sprite = sprite;
    e.rect = {min, size};
    e.color = {1, 1, 1, 1};
    return e;
}

DrawEntry TextEntry(std::string_view text, Vec2 min, Vec2 size, TextAlign h, TextVerticalAlign v) {
    DrawEntry e;
    e.kind = DrawKind::Text;
    e.text = text;
    e.fontSize = 40;
    e.rect = {min, size};
    e.color = {1, 1, 1, 1};
    e.alignment = h;
    e.verticalAlignment = v;
    return e;
}

float Area(const std::vector<UiQuad>& quads) {
    float a = 0;
    for (const UiQuad& q : quads) a += (q.max.x - q.min.x) * (q.max.y - q.min.y);
    return a;
}

class UiQuadBuilderTest : public ::testing::Test {
protected:
    UiQuadBuilderTest() : builder(&atlas, Font::Default()) { builder.SetTextures(SPRITE_TEXTURE, GREY_TEXTURE, GLYPH_TEXTURE); }

    const std::vector<UiQuad>& Build(std::vector<DrawEntry> list, Vec2 drawable = SCREEN) {
        entries = std::move(list);
        builder.Build(entries, SCREEN, drawable);
        return builder.Quads();
    }

    SpriteAtlas atlas = SmallAtlas();
    UiQuadBuilder builder;
    std::vector<DrawEntry> entries;
};

TEST_F(UiQuadBuilderTest, LinearFillsCutTheQuadAndItsTextureAlike) {
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        Vec2 min, max;  // expected on screen, the image at (100, 200) sized 200x100
    } cases[] = {
        {FillMethod::Horizontal, 0, 0.5f, {100, 200}, {200, 300}},
        {FillMethod::Horizontal, 1, 0.5f, {200, 200}, {300, 300}},
        {FillMethod::Vertical, 0, 0.5f, {100, 200}, {300, 250}},
        {FillMethod::Vertical, 1, 0.25f, {100, 275}, {300, 300}},
        {FillMethod::Horizontal, 0, 1.0f, {100, 200}, {300, 300}},
    };
    const UiQuad whole = Build({ImageEntry("coin", {100, 200}, {200, 100})})[0];
    for (const Case& c : cases) {
        DrawEntry e = ImageEntry("coin", {100, 200}, {200, 100});
        e.fillMethod = c.method;
        e.fillOrigin = c.origin;
        e.fillAmount = c.amount;
        const auto& quads = Build({e});
        ASSERT_EQ(quads.size(), 1u) << static_cast<int>(c.method) << " origin " << c.origin;
        const UiQuad& q = quads[0];
        EXPECT_NEAR(q.min.x, c.min.x, 1e-3f);
        EXPECT_NEAR(q.min.y, c.min.y, 1e-3f);
        EXPECT_NEAR(q.max.x, c.max.x, 1e-3f);
        EXPECT_NEAR(q.max.y, c.max.y, 1e-3f);
        // The texture is cut at the same fraction, so the picture is clipped, not squeezed.
        auto uAt = [&](float x) { return whole.uvMin.x + (whole.uvMax.x - whole.uvMin.x) * (x - 100) / 200; };
        auto vAt = [&](float y) { return whole.uvMin.y + (whole.uvMax.y - whole.uvMin.y) * (y - 200) / 100; };
        EXPECT_NEAR(q.uvMin.x, uAt(c.min.x), 1e-5f);
        EXPECT_NEAR(q.uvMax.x, uAt(c.max.x), 1e-5f);
        EXPECT_NEAR(q.uvMin.y, vAt(c.min.y), 1e-5f);
        EXPECT_NEAR(q.uvMax.y, vAt(c.max.y), 1e-5f);
    }
    DrawEntry empty = ImageEntry("coin", {100, 200}, {200, 100});
    empty.fillMethod = FillMethod::Horizontal;
    empty.fillAmount = 0;
    EXPECT_TRUE(Build({empty}).empty()) << "an empty bar draws nothing";
}

TEST_F(UiQuadBuilderTest, RadialFillSweepsFromItsOriginInItsSense) {
    // The image is the square (0,0)-(320,320), its centre (160,160).
    struct Case {
        int origin;
        bool clockwise;
        float amount;
        Vec2 min, max;  // the covered region's bounds
    } cases[] = {
        {0, true, 0.5f, {160, 0}, {320, 320}},     // from the top, clockwise: the right half
        {0, false, 0.5f, {0, 0}, {160, 320}},      // counter-clockwise: the left half
        {0, true, 0.25f, {160, 160}, {320, 320}},  // a quarter: top right
        {2, true, 0.25f, {0, 0}, {160, 160}},      // from the bottom, clockwise: bottom left
        {1, true, 0.5f, {0, 0}, {320, 160}},       // from the right, clockwise: the bottom half
    };
    for (const Case& c : cases) {
        DrawEntry e = ImageEntry("coin", {0, 0}, {320, 320});
        e.fillMethod = FillMethod::Radial360;
        e.fillOrigin = c.origin;
        e.fillClockwise = c.clockwise;
        e.fillAmount = c.amount;
        const auto& quads = Build({e});
        ASSERT_FALSE(quads.empty());
        Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
        for (const UiQuad& q : quads) {
            lo = {std::min(lo.x, q.min.x), std::min(lo.y, q.min.y)};
            hi = {std::max(hi.x, q.max.x), std::max(hi.y, q.max.y)};
        }
        const std::string what = "origin " + std::to_string(c.origin) + (c.clockwise ? " cw " : " ccw ") +
                                 std::to_string(c.amount);
        EXPECT_NEAR(Area(quads), 320 * 320 * c.amount, 0.5f) << what;
        EXPECT_NEAR(lo.x, c.min.x, 1e-3f) << what;
        EXPECT_NEAR(lo.y, c.min.y, 1e-3f) << what;
        EXPECT_NEAR(hi.x, c.max.x, 1e-3f) << what;
        EXPECT_NEAR(hi.y, c.max.y, 1e-3f) << what;
    }
    // Between the quarters the sweep follows the angle: one eighth is close to its area.
    DrawEntry eighth = ImageEntry("coin", {0, 0}, {320, 320});
    eighth.fillMethod = FillMethod::Radial360;
    eighth.fillAmount = 0.125f;
    EXPECT_NEAR(Area(Build({eighth})), 320 * 320 * 0.125f, 320 * 320 * 0.01f);
}

TEST_F(UiQuadBuilderTest, NineSliceKeepsCornersAndStretchesTheMiddle) {
    // The panel's border is a quarter of 128 pixels: 32-pixel corners at border scale 1.
    const auto& quads = Build({ImageEntry("panel", {10, 20}, {400, 100})});
    ASSERT_EQ(quads.size(), 9u);
    const UiQuad& corner = quads[0];  // bottom left
    EXPECT_FLOAT_EQ(corner.min.x, 10);
    EXPECT_FLOAT_EQ(corner.min.y, 20);
    EXPECT_FLOAT_EQ(corner.max.x - corner.min.x, 32);
    EXPECT_FLOAT_EQ(corner.max.y - corner.min.y, 32);
    const UiQuad& topRight = quads[8];
    EXPECT_FLOAT_EQ(topRight.max.x, 410);
    EXPECT_FLOAT_EQ(topRight.max.y, 120);
    EXPECT_FLOAT_EQ(topRight.max.x - topRight.min.x, 32);
    const UiQuad& middle = quads[4];
    EXPECT_FLOAT_EQ(middle.max.x - middle.min.x, 400 - 64);
    EXPECT_FLOAT_EQ(middle.max.y - middle.min.y, 100 - 64);
    // Each corner shows a quarter of the sprite's texture side, whatever the stretch.
    const float spriteU = quads[2].uvMax.x - quads[0].uvMin.x;
    EXPECT_NEAR((corner.uvMax.x - corner.uvMin.x) / spriteU, 0.25f, 1e-5f);
    EXPECT_NEAR((topRight.uvMax.y - topRight.uvMin.y) / (quads[8].uvMax.y - quads[0].uvMin.y), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(Area(quads), 400 * 100) << "the pieces tile the rectangle";

    // A rectangle smaller than two borders splits itself evenly and leaves no sliver.
    const auto& small = Build({ImageEntry("panel", {0, 0}, {50, 40})});
    ASSERT_EQ(small.size(), 4u);
    EXPECT_FLOAT_EQ(small[0].max.x, 25);
    EXPECT_FLOAT_EQ(small[0].max.y, 20);

    // A border-less sprite is one quad however it is stretched.
    EXPECT_EQ(Build({ImageEntry("coin", {0, 0}, {400, 100})}).size(), 1u);
}

TEST_F(UiQuadBuilderTest, NineSliceUnderAFillClipsThePieces) {
    DrawEntry e = ImageEntry("panel", {0, 0}, {400, 100});
    e.fillMethod = FillMethod::Horizontal;
    e.fillAmount = 0.5f;
    const auto& quads = Build({e});
    EXPECT_FLOAT_EQ(Area(quads), 200 * 100);
    float right = 0;
    for (const UiQuad& q : quads) right = std::max(right, q.max.x);
    EXPECT_FLOAT_EQ(right, 200);
    EXPECT_FLOAT_EQ(quads[0].max.x - quads[0].min.x, 32) << "the left corner is whole";
}

TEST_F(UiQuadBuilderTest, TexturesTintsAndLooks) {
    DrawEntry tinted = ImageEntry("coin", {0, 0}, {10, 10});
    tinted.color = {1, 0.5f, 0.2f, 0.8f};
    DrawEntry pressed = tinted, disabled = tinted;
    pressed.look = ButtonLook::Pressed;
    disabled.look = ButtonLook::Disabled;
    DrawEntry unknown = ImageEntry("no_such_sprite", {0, 0}, {10, 10});
    DrawEntry plain = ImageEntry("", {0, 0}, {10, 10});
    const auto& q = Build({tinted, pressed, disabled, unknown, plain});
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[0].texture, SPRITE_TEXTURE);
    EXPECT_FLOAT_EQ(q[0].color.g, 0.5f);
    EXPECT_FLOAT_EQ(q[0].color.a, 0.8f);
    // Pressed: darker, same alpha and hue.
    EXPECT_LT(q[1].color.r, q[0].color.r);
    EXPECT_NEAR(q[1].color.g / q[1].color.r, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(q[1].color.a, 0.8f);
    // Disabled: the grey atlas under a grey tint, and faded.
    EXPECT_EQ(q[2].texture, GREY_TEXTURE);
    EXPECT_FLOAT_EQ(q[2].color.r, q[2].color.b);
    EXPECT_LT(q[2].color.a, q[0].color.a);
    // No sprite (or one the atlas lacks) is a plain rectangle of the colour.
    for (int i : {3, 4}) {
        EXPECT_EQ(q[i].texture, 0u);
        EXPECT_FLOAT_EQ(q[i].uvMin.x, 0);
        EXPECT_FLOAT_EQ(q[i].uvMax.y, 1);
    }
    EXPECT_FLOAT_EQ(UiQuadBuilder::LookColor({0.4f, 0.6f, 0.8f, 1}, ButtonLook::Normal).g, 0.6f);
}

TEST(UiGreyAtlasTest, KeepsLuminanceAndAlpha) {
    RgbaImage image;
    image.width = 3;
    image.height = 1;
    image.pixels = {255, 0, 0, 255, 0, 255, 0, 128, 255, 255, 255, 0};
    const RgbaImage grey = UiQuadBuilder::GreyAtlas(image);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(grey.At(x, 0)[0], grey.At(x, 0)[1]);
        EXPECT_EQ(grey.At(x, 0)[1], grey.At(x, 0)[2]);
        EXPECT_EQ(grey.At(x, 0)[3], image.At(x, 0)[3]);
    }
    EXPECT_LT(grey.At(0, 0)[0], grey.At(1, 0)[0]) << "green reads brighter than red";
    EXPECT_GE(grey.At(2, 0)[0], 254);
}

// Where all a quad can sample is one colour, it is that colour with no texture: a sprite of
// one colour throughout, or the centre of a nine-slice whose rim alone is drawn. The
// centre's test reaches one texel past its texture rectangle, as bilinear sampling does.
TEST(UiSolidQuadsTest, OneColourAsFarAsSamplingReachesDrawsWithoutTexture) {
    auto paint = [](RgbaImage& image, int x0, int y0, int x1, int y1, std::array<uint8_t, 4> rgba) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) std::copy(rgba.begin(), rgba.end(), &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4]);
    };
    auto atlasWith = [&](int strayTexel) {
        SpriteAtlas atlas;
        atlas.image.width = atlas.image.height = 64;
        atlas.image.pixels.assign(64 * 64 * 4, 0);
        paint(atlas.image, 0, 0, 8, 8, {255, 255, 255, 255});        // "white", 8 px
        paint(atlas.image, 16, 16, 48, 48, {0, 0, 255, 128});        // "card": a blue rim...
        paint(atlas.image, 23, 23, 41, 41, {200, 100, 50, 255});     // ...round an orange centre
        if (strayTexel >= 0) paint(atlas.image, 16 + strayTexel, 30, 17 + strayTexel, 31, {0, 0, 0, 255});
        atlas.entries.push_back({"white", 0, 0, 8, 0});
        atlas.entries.push_back({"card", 16, 16, 32, 0.25f});
        return atlas;
    };
    DrawEntry dimmer = ImageEntry("white", {0, 0}, {1080, 1920});
    dimmer.color = {0, 0, 0, 0.5f};
    DrawEntry card = ImageEntry("card", {100, 100}, {400, 300});
    card.color = {1, 1, 1, 0.5f};
    DrawEntry greyCard = card;
    greyCard.look = ButtonLook::Disabled;

    const SpriteAtlas atlas = atlasWith(-1);
    UiQuadBuilder builder(&atlas, Font::Default());
    builder.SetTextures(SPRITE_TEXTURE, GREY_TEXTURE, GLYPH_TEXTURE);
    std::vector<DrawEntry> list{dimmer, card, greyCard};
    builder.Build(list, SCREEN, SCREEN);
    const std::vector<UiQuad>& q = builder.Quads();
    ASSERT_EQ(q.size(), 19u);
    EXPECT_EQ(q[0].texture, 0u);
    EXPECT_FLOAT_EQ(q[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(q[0].color.r, 0);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(q[i].texture, i == 5 ? 0u : SPRITE_TEXTURE) << "piece " << i - 1;
    EXPECT_NEAR(q[5].color.r, 200 / 255.0f, 1e-6f);
    EXPECT_NEAR(q[5].color.g, 100 / 255.0f, 1e-6f);
    EXPECT_NEAR(q[5].color.a, 0.5f, 1e-6f);
    // Disabled: the grey atlas's colour, under the grey look's tint.
    EXPECT_EQ(q[14].texture, 0u);
    EXPECT_EQ(q[13].texture, GREY_TEXTURE);
    const float grey = static_cast<float>((200 * 77 + 100 * 151 + 50 * 28) >> 8) / 255.0f;
    const Color look = UiQuadBuilder::LookColor(greyCard.color, ButtonLook::Disabled);
    EXPECT_NEAR(q[14].color.r, look.r * grey, 1e-6f);
    EXPECT_NEAR(q[14].color.a, look.a, 1e-6f);

    // The centre's texture rectangle starts 8.25 texels in (a quarter of 31, and half a
    // texel): the texel at 7 is still sampled there, the one at 6 is not.
    for (auto [stray, sampled] : {std::pair{7, true}, std::pair{6, false}}) {
        const SpriteAtlas marked = atlasWith(stray);
        UiQuadBuilder b(&marked, Font::Default());
        b.SetTextures(SPRITE_TEXTURE, GREY_TEXTURE, GLYPH_TEXTURE);
        std::vector<DrawEntry> one{card};
        b.Build(one, SCREEN, SCREEN);
        ASSERT_EQ(b.Quads().size(), 9u);
        EXPECT_EQ(b.Quads()[4].texture, sampled ? SPRITE_TEXTURE : 0u) << "a stray texel at " << stray;
    }
}

TEST_F(UiQuadBuilderTest, SpriteTextureRectangleIsTheAtlasEntryFlipped) {
    // "coin" sits at the atlas's top-left: rows from the top, so its v is near 1.
    const UiQuad& q = Build({ImageEntry("coin", {0, 0}, {10, 10})})[0];
    EXPECT_NEAR(q.uvMin.x, 0.5f / 256, 1e-6f);
    EXPECT_NEAR(q.uvMax.x, 63.5f / 256, 1e-6f);
    EXPECT_NEAR(q.uvMax.y, 1 - 0.5f / 256, 1e-6f);
    EXPECT_NEAR(q.uvMin.y, 1 - 63.5f / 256, 1e-6f);
}

class UiTextQuadsTest : public UiQuadBuilderTest {
protected:
    void SetUp() override {
        if (Font::Default().IsFallback()) GTEST_SKIP() << "no font file: the atlas is blank";
    }
};

TEST_F(UiTextQuadsTest, GlyphsAdvanceLeftToRightFromTheAtlas) {
    const Font& font = Font::Default();
    const auto& quads = Build({TextEntry("Hi 42", {0, 0}, {600, 100}, TextAlign::Left, TextVerticalAlign::Middle)});
    ASSERT_EQ(quads.size(), 4u) << "the space draws nothing";
    for (size_t i = 1; i < quads.size(); ++i) EXPECT_GT(quads[i].min.x, quads[i - 1].min.x);
    EXPECT_GT(quads[2].min.x - quads[1].max.x, font.GlyphFor(' ').advance * 40 * 0.5f) << "the space still advances";
    const Glyph& h = font.GlyphFor('H');
    const UiQuad& q = quads[0];
    EXPECT_NEAR(q.min.x, h.bearingX * 40, 1e-3f);
    EXPECT_NEAR(q.max.x - q.min.x, h.width * 40.0f / Font::ATLAS_PIXEL_SIZE, 1e-3f);
    EXPECT_EQ(q.texture, GLYPH_TEXTURE);
    // The glyph's atlas rectangle, rows from the top, so v is flipped.
    EXPECT_NEAR(q.uvMin.x, static_cast<float>(h.atlasX) / font.AtlasWidth(), 1e-6f);
    EXPECT_NEAR(q.uvMax.x, static_cast<float>(h.atlasX + h.width) / font.AtlasWidth(), 1e-6f);
    EXPECT_NEAR(q.uvMax.y, 1 - static_cast<float>(h.atlasY) / font.AtlasHeight(), 1e-6f);
    EXPECT_NEAR(q.uvMin.y, 1 - static_cast<float>(h.atlasY + h.height) / font.AtlasHeight(), 1e-6f);
    // 'H' stands on the baseline: the same bottom as '4', and taller than the box is not.
    EXPECT_NEAR(quads[0].min.y, quads[2].min.y, 1.0f);
    EXPECT_GT(quads[0].min.y, 0);
    EXPECT_LT(quads[0].max.y, 100);
}

TEST_F(UiTextQuadsTest, AlignmentShiftsTheWholeLine) {
    const Font& font = Font::Default();
    const Vec2 box{600, 200};
    const Vec2 block = font.Measure("Score", 40);
    const std::vector<UiQuad> left =
        Build({TextEntry("Score", {50, 80}, box, TextAlign::Left, TextVerticalAlign::Top)});
    struct Case {
        TextAlign h;
        TextVerticalAlign v;
        Vec2 shift;
    } cases[] = {
        {TextAlign::Center, TextVerticalAlign::Top, {(box.x - block.x) / 2, 0}},
        {TextAlign::Right, TextVerticalAlign::Top, {box.x - block.x, 0}},
        {TextAlign::Center, TextVerticalAlign::Middle, {(box.x - block.x) / 2, -(box.y - block.y) / 2}},
        {TextAlign::Left, TextVerticalAlign::Bottom, {0, -(box.y - block.y)}},
    };
    for (const Case& c : cases) {
        const auto& quads = Build({TextEntry("Score", {50, 80}, box, c.h, c.v)});
        ASSERT_EQ(quads.size(), left.size());
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_NEAR(quads[i].min.x, left[i].min.x + c.shift.x, 1e-2f) << static_cast<int>(c.h) << " glyph " << i;
            EXPECT_NEAR(quads[i].min.y, left[i].min.y + c.shift.y, 1e-2f) << static_cast<int>(c.v) << " glyph " << i;
        }
    }
    // Centred, the line's pen span sits on the box's centre.
    const auto& centred = Build({TextEntry("Score", {50, 80}, box, TextAlign::Center, TextVerticalAlign::Middle)});
    const float penStart = centred[0].min.x - font.GlyphFor('S').bearingX * 40;
    EXPECT_NEAR(penStart + block.x / 2, 50 + box.x / 2, 1e-2f);
}

TEST_F(UiQuadBuilderTest, ScreenPixelsMapOntoTheDrawable) {
    DrawEntry e = ImageEntry("coin", {108, 192}, {216, 384});
    struct Case {
        Vec2 drawable;
        Vec2 min, max;
    } cases[] = {
        {{1080, 1920}, {108, 192}, {324, 576}},  // the window is the screen
        {{540, 960}, {54, 96}, {162, 288}},      // a window half the size
        {{2160, 3840}, {216, 384}, {648, 1152}}, // a high-DPI drawable
        {{1280, 720}, {128, 72}, {384, 216}},    // each axis on its own
    };
    for (const Case& c : cases) {
        const auto& quads = Build({e}, c.drawable);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_NEAR(quads[0].min.x, c.min.x, 1e-3f) << c.drawable.x;
        EXPECT_NEAR(quads[0].min.y, c.min.y, 1e-3f) << c.drawable.x;
        EXPECT_NEAR(quads[0].max.x, c.max.x, 1e-3f) << c.drawable.x;
        EXPECT_NEAR(quads[0].max.y, c.max.y, 1e-3f) << c.drawable.x;
    }
}

TEST_F(UiQuadBuilderTest, ASteadyFrameReusesTheQuadBuffer) {
    DrawEntry e = ImageEntry("panel", {0, 0}, {400, 100});
    const UiQuad* first = Build({e, e, e}).data();
    const size_t capacity = builder.Quads().capacity();
    builder.Build(entries, SCREEN, SCREEN);
    builder.Build(entries, SCREEN, SCREEN);
    EXPECT_EQ(builder.Quads().data(), first);
    EXPECT_EQ(builder.Quads().capacity(), capacity);
    EXPECT_EQ(builder.Quads().size(), 27u);
}

// The picture `quads` paint on a `w` x `h` drawable, a pixel taking each quad whose
// rectangle holds its centre, in order, alpha blended. A sampled quad paints its texture
// coordinates at the pixel (and its texture's number), so a cut piece must sample as the
// whole quad did.
std::vector<Color> Paint(const std::vector<UiQuad>& quads, int w, int h) {
    std::vector<Color> out(static_cast<size_t>(w * h), Color{0, 0, 0, 1});
    for (const UiQuad& q : quads)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float cx = x + 0.5f, cy = y + 0.5f;
                if (!(cx >= q.min.x && cx < q.max.x && cy >= q.min.y && cy < q.max.y)) continue;
                Color src = q.color;
                if (q.texture) {
                    src.r = q.uvMin.x + (q.uvMax.x - q.uvMin.x) * (cx - q.min.x) / (q.max.x - q.min.x);
                    src.g = q.uvMin.y + (q.uvMax.y - q.uvMin.y) * (cy - q.min.y) / (q.max.y - q.min.y);
                    src.b = static_cast<float>(q.texture) / 16;
                }
                Color& d = out[static_cast<size_t>(y * w + x)];
                d = {src.r * src.a + d.r * (1 - src.a), src.g * src.a + d.g * (1 - src.a), src.b * src.a + d.b * (1 - src.a), 1};
            }
    return out;
}

// What a later opaque quad of one colour covers is left out, and stacked dimmers are drawn
// once: the picture stays the same while far fewer pixels are drawn. Each layout is checked
// against its entries built one by one (nothing then hides anything), on a drawable a tenth
// of the screen so that edges land on fractions and on pixel centres.
TEST(UiHiddenQuadsTest, LeftOutWithoutChangingThePicture) {
    SpriteAtlas atlas = SmallAtlas();  // "coin" and "panel" are patterned: sampled
    atlas.image.pixels.resize(256 * 256 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 64; x < 72; ++x) std::fill_n(&atlas.image.pixels[(static_cast<size_t>(y) * 256 + x) * 4], 4, 255);
    atlas.entries.push_back({"white", 64, 0, 8, 0});  // one colour: plain quads
    UiQuadBuilder builder(&atlas, Font::Default());
    builder.SetTextures(SPRITE_TEXTURE, GREY_TEXTURE, GLYPH_TEXTURE);

    auto plain = [](Vec2 min, Vec2 size, Color color) {
        DrawEntry e = ImageEntry("white", min, size);
        e.color = color;
        return e;
    };
    const Color dim{0, 0, 0, 0.45f}, dim2{0, 0, 0, 0.5f}, card{0.97f, 0.98f, 0.99f, 1};
    const struct {
        const char* what;
        std::vector<DrawEntry> list;
        float drawnAtMost;  // share of the one-by-one pixels still drawn
    } cases[] = {
        {"a panel over a dimmer, a coin half under it",
         {ImageEntry("coin", {300, 300}, {200, 200}), plain({0, 0}, {1080, 1920}, dim),
          plain({105, 400}, {870, 1003}, card), ImageEntry("coin", {400, 500}, {100, 100})},
         0.75f},
        {"a notice over the store: dimmer, panel with its rim and content, dimmer, panel",
         {plain({0, 0}, {1080, 1920}, dim), ImageEntry("panel", {85, 285}, {910, 1350}),
          plain({100, 300}, {880, 1320}, card), ImageEntry("coin", {150, 350}, {300, 300}),
          plain({0, 0}, {1080, 1920}, dim2), plain({180, 600}, {720, 700}, card),
          ImageEntry("coin", {400, 700}, {100, 100})},
         0.6f},
        {"see-through over opaque: nothing hidden", {plain({100, 100}, {500, 500}, card), plain({0, 0}, {1080, 1920}, dim)},
         1.0f},
        {"dimmers of two colours are not merged",
         {plain({0, 0}, {1080, 1920}, dim), plain({0, 0}, {1080, 1920}, Color{1, 0, 0, 0.5f})}, 1.0f},
    };
    constexpr int W = 108, H = 192;
    for (const auto& c : cases) {
        std::vector<UiQuad> whole;
        for (const DrawEntry& e : c.list) {
            builder.Build({e}, SCREEN, {W, H});
            whole.insert(whole.end(), builder.Quads().begin(), builder.Quads().end());
        }
        builder.Build(c.list, SCREEN, {W, H});
        const std::vector<UiQuad>& drawn = builder.Quads();
        const std::vector<Color> expected = Paint(whole, W, H), got = Paint(drawn, W, H);
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const Color& a = expected[i];
            const Color& b = got[i];
            if (std::fabs(a.r - b.r) > 1e-4f || std::fabs(a.g - b.g) > 1e-4f || std::fabs(a.b - b.b) > 1e-4f) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_LE(Area(drawn), Area(whole) * c.drawnAtMost + 1e-3f) << c.what;
    }
}

// Records what the pass asks of a renderer.
class RecordingRenderer final : public Renderer {
public:
    void Begin(int, int) override {}
    void DrawScene(Scene&) override {}
    void DrawUi(const UiQuad* quads, size_t count) override {
        ++uiDraws;
        lastQuads.assign(quads, quads + count);
    }
    void End() override {}
    uint32_t CreateTexture(int width, int height, const uint8_t* rgba) override {
        sizes.push_back({static_cast<float>(width), static_cast<float>(height)});
        alphaOfFirstPixel.push_back(rgba[3]);
        return static_cast<uint32_t>(sizes.size()) + 100;
    }
    void UpdateTexture(uint32_t, int, int, const uint8_t*) override { ++updates; }
    void DestroyTexture(uint32_t) override {}
    bool ReadPixels(RgbaPixels&) override { return false; }

    std::vector<Vec2> sizes;
    std::vector<uint8_t> alphaOfFirstPixel;
    std::vector<UiQuad> lastQuads;
    int uiDraws = 0, updates = 0;
};

class UiPassTest : public UiFixture {};

TEST_F(UiPassTest, UploadsAtlasesOnceAndDrawsTheSceneUiEachFrame) {
    auto catalogue = std::make_shared<SpriteCatalogue>();
    std::string error;
    ASSERT_TRUE(SpriteCatalogue::Read(Json::parse(R"({"type": "SpriteCatalogue", "sprites": [
        {"name": "coin", "size": 32, "shapes": [{"shape": "circle", "center": [0.5, 0.5], "radius": 0.4,
                                                "color": [1, 0.8, 0.1]}]}]})"),
                                      *catalogue, &error))
        << error;
    UiPass pass(catalogue, Font::Default());
    RecordingRenderer renderer;
    Input::SetScreenSize({1080, 1920});
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    MakeRect("Coin", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100})->AddComponent<Image>()->SetSprite("coin");

    for (int frame = 0; frame < 3; ++frame) pass.Draw(renderer, Ui(), 540, 960);

    ASSERT_EQ(renderer.sizes.size(), 3u) << "the sprite atlas, its grey twin and the glyph atlas, once";
    EXPECT_EQ(renderer.updates, 0);
    EXPECT_EQ(renderer.sizes[2].x, Font::Default().AtlasWidth());
    EXPECT_EQ(renderer.uiDraws, 3);
    ASSERT_EQ(renderer.lastQuads.size(), 1u);
    const UiQuad& q = renderer.lastQuads[0];
    EXPECT_EQ(q.texture, 101u) << "the sprite atlas texture";
    // A 100x100 rectangle in the screen's middle, on a drawable half the screen's size.
    EXPECT_NEAR(q.min.x, 245, 1e-3f);
    EXPECT_NEAR(q.max.y, 505, 1e-3f);
}

}  // namespace
}  // namespace engine::test
