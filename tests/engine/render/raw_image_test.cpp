// A picture outside the sprite atlas: where it lands in its rectangle, that taps on it reach
// the button under it, and the UI pass's one texture per picture, made once and let go.
#include "engine/ui/raw_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "../ui/ui_fixture.h"
#include "engine/render/ui_pass.h"

namespace engine::test {
namespace {

// Fills all width * height * 4 bytes, since a picture with too few pixels is refused. The value
// 200 has no bearing on the checks.
std::shared_ptr<const RgbaImage> Picture(int width, int height) {
    auto image = std::make_shared<RgbaImage>();
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * height * 4, 200);
    return image;
}

// Finds the first picture entry, or null if there is none. The pointer leads into the caller's
// list, so it is good only while that list is alive and unchanged.
const DrawEntry* PictureEntry(const std::vector<DrawEntry>& list) {
    for (const DrawEntry& e : list)
        if (e.kind == DrawKind::Picture) return &e;
    return nullptr;
}

class RawImageTest : public UiFixture {};

TEST_F(RawImageTest, FitsItsRectangleCentredAndPassesTapsToTheButtonUnderIt) {
    struct Case {
        // The expected place on screen follows from the scale that just fits. For 200x100 it is
        // min(400/200, 400/100) = 2, giving 400x200; centred on (540, 960), its corner is (340,
        // 860).
        int width, height;
        bool preserve;
        Vec2 min, size;
    };
    // A 400x400 rectangle in the middle of a 1080x1920 screen.
    const Case cases[] = {
        {200, 100, true, {340, 860}, {400, 200}},   // wide: full width, centred up and down
        {100, 400, true, {490, 760}, {100, 400}},   // tall: full height, centred across
        {200, 100, false, {340, 760}, {400, 400}},  // stretched
    };
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    ClickCounter clicks;
    Button* button = MakeButton("Creative", canvas, {0, 0}, {400, 400}, &clicks);
    // The button's own Image is switched off, so the click counted below does not rely on it.
    button->GetSceneObject().GetComponent<Image>()->SetEnabled(false);
    SceneObject* holder = MakeRect("Picture", &button->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
    auto* raw = holder->AddComponent<RawImage>();

    EXPECT_EQ(PictureEntry(Ui().DrawList()), nullptr) << "no picture: nothing drawn";
    for (const Case& c : cases) {
        raw->SetPicture(Picture(c.width, c.height));
        raw->SetPreserveAspect(c.preserve);
        const DrawEntry* e = PictureEntry(Ui().DrawList());
        ASSERT_NE(e, nullptr);
        // Compares addresses: the draw entry must refer to the very image the component holds.
        EXPECT_EQ(e->picture, raw->Picture().get());
        ExpectRect(e->rect, c.min, c.size, "fitted picture");
    }
    // The centre of the screen, which lies inside all three fitted rectangles.
    Tap({540, 960});
    EXPECT_EQ(clicks.count, 1) << "a tap on the picture presses the creative's button";

    nlohmann::ordered_json summary;
    raw->Summarize(summary);
    // The last case left a 200x100 picture stretched to 400x400; the summary gives the picture's
    // own size.
    EXPECT_EQ(summary["texture"], "200x100");
    auto broken = std::make_shared<RgbaImage>();
    // 4x4 needs 64 bytes of pixels, and the vector is still empty.
    broken->width = broken->height = 4;  // pixels missing
    raw->SetPicture(broken);
    EXPECT_FALSE(raw->HasPicture()) << "an image whose pixels do not fill it is no picture";
}

// A renderer that draws nothing and records texture creation, texture destruction and the latest
// quads, so the test can follow what UiPass asks for.
class TextureRenderer final : public Renderer {
public:
    void Begin(int, int) override {}
    void DrawScene(Scene&) override {}
    // Copies the quads, so they can be inspected after Draw returns. Each call replaces the list
    // of the one before.
    void DrawUi(const UiQuad* quads, size_t count) override { lastQuads.assign(quads, quads + count); }
    void End() override {}
    uint32_t CreateTexture(int width, int, const uint8_t*) override {
        widths.push_back(width);
        // Handles count up from 101 in order of creation and are not reused, so a number names one
        // texture for the whole test.
        return static_cast<uint32_t>(widths.size()) + 100;
    }
    void UpdateTexture(uint32_t, int, int, const uint8_t*) override {}
    void DestroyTexture(uint32_t texture) override { destroyed.push_back(texture); }
    bool ReadPixels(RgbaPixels&) override { return false; }

    std::vector<int> widths;
    std::vector<uint32_t> destroyed;
    std::vector<UiQuad> lastQuads;
};

TEST_F(RawImageTest, UiPassUploadsEachPictureOnceAndDestroysItsTextureWhenThePictureGoes) {
    UiPass pass(nullptr, Font::Default());
    TextureRenderer renderer;
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    auto* raw = MakeRect("Picture", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400})->AddComponent<RawImage>();
    // Held here as well as by the component, which lets the test decide when the picture's last
    // owner goes.
    auto first = Picture(64, 32);
    raw->SetPicture(first);

    for (int frame = 0; frame < 3; ++frame) pass.Draw(renderer, Ui(), 1080, 1920);
    // The glyph atlas (101), then the picture (102), once.
    ASSERT_EQ(renderer.widths.size(), 2u);
    EXPECT_EQ(renderer.widths[1], 64);
    ASSERT_EQ(renderer.lastQuads.size(), 1u);
    const UiQuad& q = renderer.lastQuads[0];
    EXPECT_EQ(q.texture, 102u);
    // 64x32 fits the 400x400 rectangle at 400x200, so it spans y from 860 to 1060 on a screen 1920
    // high.
    EXPECT_NEAR(q.min.y, 860, 1e-3f);
    EXPECT_NEAR(q.max.y, 1060, 1e-3f);
    EXPECT_EQ(q.uvMin.y, 0.0f);
    EXPECT_EQ(q.uvMax.y, 1.0f);

    // Another picture: its own texture; the first one's stays while someone holds it.
    raw->SetPicture(Picture(16, 16));
    pass.Draw(renderer, Ui(), 1080, 1920);
    ASSERT_EQ(renderer.widths.size(), 3u);
    EXPECT_EQ(renderer.lastQuads.at(0).texture, 103u);
    EXPECT_TRUE(renderer.destroyed.empty());
    // The component already holds another picture, so this drops the last reference. The pass must
    // not own the picture itself, or it would never go; its texture is destroyed in the next Draw.
    first.reset();
    pass.Draw(renderer, Ui(), 1080, 1920);
    EXPECT_EQ(renderer.destroyed, std::vector<uint32_t>{102});

    raw->SetPicture(nullptr);
    pass.Draw(renderer, Ui(), 1080, 1920);
    // The 16x16 picture was owned by the component alone, so clearing it frees texture 103 too.
    // The glyph atlas, 101, stays and is not in the picture count.
    EXPECT_EQ(renderer.destroyed, (std::vector<uint32_t>{102, 103}));
    EXPECT_EQ(pass.PictureTextureCount(), 0u);
}

}  // namespace
}  // namespace engine::test
