// UI authored as templates, and images driven by fill tweens.
#include <gtest/gtest.h>

#include "engine/assets/resources.h"
#include "engine/tween/fill_tween.h"
#include "../assets/temp_assets.h"
#include "ui_fixture.h"

namespace engine::test {
namespace {

// Checks the path from a JSON template to the screen, and images whose fill is driven by tweens.
// The first test instantiates a canvas from a temporary asset, then reads the result back as
// screen rectangles, draw entries, a hit and a summary. The second builds its bar in code and
// steps frames, reading the fill amount between them.
class AuthoredUiTest : public UiFixture {
protected:
    // Runs before each test body, so the types are registered before a template names them by
    // string.
    AuthoredUiTest() { RegisterEngineTypes(); }
};

TEST_F(AuthoredUiTest, TemplateFieldsReachLayoutDrawingAndHits) {
    TempAssets assets;
    assets.Write("GameResources/Test/Hud", R"({
      "type": "Template", "name": "Hud",
      "components": [{"type": "Canvas", "_sortingOrder": 3, "_referenceResolution": [540, 960],
                      "_matchWidthOrHeight": 1}],
      "children": [{
        "name": "Bar",
        "components": [
          {"type": "RectTransform", "_anchorMin": [0, 1], "_anchorMax": [1, 1], "_pivot": [0.5, 1],
           "_anchoredPosition": [0, -10], "_sizeDelta": [-20, 40]},
          {"type": "Image", "_sprite": "bar", "_fillMethod": 1, "_fillAmount": 0.5, "_raycastTarget": false}],
        "children": [{
          "name": "Label",
          "components": [{"type": "Text", "_text": "7", "_fontSize": 30, "_alignment": 2,
                          "_verticalAlignment": 0, "_raycastTarget": true}]
        }]
      }]
    })");
    SceneObject* hud = Resources::Instantiate(scene, "GameResources/Test/Hud");
    ASSERT_TRUE(hud);
    // In canvas units the bar is 540 - 20 = 520 wide and 40 high. Its top is at 960 - 10 = 950, so
    // its lower left corner is (10, 910), with y upwards.
    SceneObject* bar = scene.FindPath("Hud/Bar");
    // 1080x1920 against 540x960 is scale 2.
    ExpectRect(Ui().ScreenRect(*bar), {20, 1820}, {1040, 80});
    const auto& list = Ui().DrawList();
    // The canvas adds no entry of its own: the bar comes first, then its child label.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].sortingOrder, 3);
    EXPECT_EQ(list[0].fillMethod, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(list[0].fillAmount, 0.5f);
    EXPECT_EQ(list[1].alignment, TextAlign::Right);
    EXPECT_EQ(list[1].verticalAlignment, TextVerticalAlign::Top);
    // The draw list holds screen sizes: 30 in the template times the scale of 2.
    EXPECT_FLOAT_EQ(list[1].fontSize, 60);
    EXPECT_EQ(Ui().HitTest({540, 1850})->Name(), "Label") << "the text is the raycast target, not the bar";

    nlohmann::ordered_json summary;
    bar->GetComponent<RectTransform>()->Summarize(summary);
    EXPECT_EQ(summary.dump(), R"({"rect":[20.0,1820.0,1040.0,80.0]})") << "where a script can point";
}

TEST_F(AuthoredUiTest, FillTweenEmptiesABarAndStopsWithTheImage) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* o = MakeRect("Bar", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 10});
    Image* bar = o->AddComponent<Image>();
    bar->SetFillMethod(FillMethod::Horizontal);
    bar->SetFillAmount(0.3f);
    Tween t = Tweens::Fill(*bar, 1.0f, 0.0f, 0.5f).SetEase(Ease::Linear);
    // Fifteen frames at 1/60 s are half of the 0.5 s tween. A start from 0.3 would give 0.15 here.
    Frames(15);
    EXPECT_NEAR(bar->FillAmount(), 0.5f, 1e-4f) << "from 1 at once, not from 0.3";
    Frames(15);
    EXPECT_FLOAT_EQ(bar->FillAmount(), 0);
    EXPECT_FALSE(t.IsActive());

    // Without a start value the tween begins at the current 0, so half of its second gives 0.4.
    Tween up = Tweens::Fill(*bar, 0.8f, 1.0f).SetEase(Ease::Linear);
    Frames(30);
    EXPECT_NEAR(bar->FillAmount(), 0.4f, 1e-4f) << "from the amount at the start";
    // Half the duration is still left, so the tween ends because its image goes, not because its
    // time is up.
    scene.Destroy(o);
    Frames(1);
    EXPECT_FALSE(up.IsActive());
}

}  // namespace
}  // namespace engine::test
