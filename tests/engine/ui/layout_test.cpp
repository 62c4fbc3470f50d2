// Layout: anchors, pivots, canvas scaling and local scales place rectangles on screen.
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace engine::test {
namespace {

// Sets a screen size, builds a small tree under a canvas and compares ScreenRect with pixel
// rectangles worked out by hand. Screen coordinates start at the bottom left with y going up, so
// an anchor of {0, 1} is the top left corner. A rectangle comes from its parent's rectangle, its
// own anchors, pivot, position and size, the canvas scale, and the local scales on the way up.
// ScreenRect follows the tree as it stands, so no frame is run between a change and the check.
class LayoutTest : public UiFixture {};

// At the reference resolution a unit is a pixel; at half the size, half a pixel (any match).
TEST_F(LayoutTest, AnchorsAndPivotPlaceRectsAtTwoScreenSizes) {
    struct Case {
        const char* name;
        // The size is the span between the anchors plus sizeDelta: the stretched case gives 1080 -
        // 40 = 1040 by 1920 - 60 = 1860. The position then moves the pivot from the anchor: with
        // pivot {0.25, 0.75} and size 400, the corner is at 540 - 100 = 440 and 960 - 300 = 660.
        Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
        Vec2 min1080, size1080;  // on 1080x1920
    } cases[] = {
        {"centre pinned", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {440, 910}, {200, 100}},
        {"top-left corner, pivot top-left", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {300, 80}, {20, 1810}, {300, 80}},
        {"bottom-right, pivot bottom-right", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {100, 50}, {970, 10}, {100, 50}},
        {"stretched across with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}, {20, 30}, {1040, 1860}},
        {"top strip, pivot at top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -100}, {0, 200}, {0, 1620}, {1080, 200}},
        {"pivot off centre moves the rect, not the anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0, 0},
         {400, 400}, {440, 660}, {400, 400}},
    };
    // Both screens have the same proportions, so the width and height ratios agree and one factor
    // k converts every expected value.
    for (Vec2 screen : {Vec2{1080, 1920}, Vec2{540, 960}}) {
        Input::SetScreenSize(screen);
        const float k = screen.x / 1080;
        for (const Case& c : cases) {
            SceneObject* canvas = MakeCanvas("Canvas", 0);
            SceneObject* o = scene.CreateObject("Rect", &canvas->GetTransform());
            auto* rt = o->AddComponent<RectTransform>();
            rt->SetAnchors(c.anchorMin, c.anchorMax);
            rt->SetPivot(c.pivot);
            rt->SetAnchoredPosition(c.position);
            rt->SetSizeDelta(c.sizeDelta);
            ExpectRect(Ui().ScreenRect(*rt), c.min1080 * k, c.size1080 * k, c.name);
            scene.DestroyImmediate(canvas);
        }
    }
}

// Match 0 takes the width ratio to 1080x1920 and match 1 the height ratio. Between them the blend
// is geometric: ratios of 2 and 0.5 at match 0.5 give 1, where a plain average would give 1.25.
TEST_F(LayoutTest, ReferenceResolutionScalesByWidthHeightOrBlend) {
    struct Case {
        Vec2 screen;
        float match;
        float scale;
    } cases[] = {
        {{1080, 1920}, 0.5f, 1},      {{540, 960}, 0, 0.5f},   {{2160, 3840}, 1, 2},
        {{1080, 960}, 0, 1},          {{1080, 960}, 1, 0.5f},  {{2160, 960}, 0.5f, 1},  // twice as wide, half as tall
        {{1920, 1080}, 1, 0.5625f},
    };
    Canvas& canvas = *MakeCanvas("Canvas", 0)->GetComponent<Canvas>();
    for (const Case& c : cases) {
        canvas.SetMatchWidthOrHeight(c.match);
        EXPECT_NEAR(UISystem::ScaleFactor(canvas, c.screen), c.scale, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
    }
}

TEST_F(LayoutTest, LayoutAuthoredForThePhoneKeepsItsPlaceOnAnotherScreen) {
    // A 1080-wide button 100 units above the bottom on a 720x1280 screen (scale 2/3).
    Input::SetScreenSize({720, 1280});
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* b = MakeRect("Start", canvas, {0.5f, 0}, {0.5f, 0}, {0, 100}, {600, 150});
    // The bottom edge is at 100 * 2/3 = 66.67 and the size is 400x100. Centred on x = 360, the
    // rectangle starts at 360 - 200 = 160.
    ExpectRect(Ui().ScreenRect(*b), {160, 66.6667f}, {400, 100});
}

TEST_F(LayoutTest, NestedCanvasTakesItsParentsScaleAndObjectsWithoutRectFillTheirParent) {
    Input::SetScreenSize({540, 960});
    SceneObject* root = MakeCanvas("CanvasBoth", 0);
    SceneObject* panel = MakeRect("Panel", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {400, 200});
    SceneObject* nested = MakeCanvas("GoldCanvas", 149, &panel->GetTransform());
    // Its own reference resolution does not matter: only a screen-covering canvas scales.
    nested->GetComponent<Canvas>()->SetReferenceResolution({100, 100});
    SceneObject* fill = scene.CreateObject("Fill", &nested->GetTransform());
    // The panel's centre is at 270 + 100 / 2 = 320 and its size is 200x100, so it starts at x =
    // 220 and y = 480 - 50 = 430. Fill gets the same rectangle through the nested canvas.
    ExpectRect(Ui().ScreenRect(*fill), {220, 430}, {200, 100});
}

TEST_F(LayoutTest, LocalScalesOfTheObjectAndItsAncestorsActAboutTheirPivots) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 800});
    SceneObject* corner = MakeRect("Corner", panel, {1, 1}, {1, 1}, {0, 0}, {100, 100});
    // The panel reaches from 140 to 940 across and from 560 to 1360 up, and the corner hangs from
    // its top right.
    ExpectRect(Ui().ScreenRect(*corner), {840, 1260}, {100, 100}, "unscaled");
    panel->GetTransform().SetLocalScale({0.5f, 0.5f, 1});
    // The panel shrinks about its centre (540, 960), taking the corner with it.
    ExpectRect(Ui().ScreenRect(*corner), {690, 1110}, {50, 50}, "panel at half");
    // The scales multiply: 0.5 from the panel times 2 of its own brings the size back to 100.
    corner->GetTransform().SetLocalScale({2, 2, 1});
    // The corner's pivot is its top-right: it grows down and left from there.
    ExpectRect(Ui().ScreenRect(*corner), {640, 1060}, {100, 100}, "corner doubled");
}

TEST_F(LayoutTest, ObjectUnderNoCanvasHasNoScreenRect) {
    SceneObject* loose = scene.CreateObject("Loose");
    auto* rt = loose->AddComponent<RectTransform>();
    EXPECT_TRUE(Ui().ScreenRect(*rt).Empty());
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    loose->GetTransform().SetParent(&canvas->GetTransform(), false);
    // The size was never set, so the default one has to cover some area for this to hold.
    EXPECT_FALSE(Ui().ScreenRect(*rt).Empty());
    // A disabled canvas counts as no canvas, although the object is still its child.
    canvas->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_TRUE(Ui().ScreenRect(*rt).Empty());
}

}  // namespace
}  // namespace engine::test
