// Hit testing and taps: which object a point lands on, and when a button clicks.
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace engine::test {
namespace {

// Builds small canvases on a 1080x1920 screen and checks that three things agree: the object
// HitTest finds at a point, the order of DrawList, and the click handlers that run. HitTest and
// DrawList are asked straight after the tree changes, with no frame in between. Clicks do need
// frames, because pointer events wait in the Input queue until the scene runs one. CENTRE is the
// middle of that screen, so a widget at {0, 0} in a chain of centred parents lies under it.
constexpr Vec2 CENTRE{540, 960};

class HitTestTest : public UiFixture {};

TEST_F(HitTestTest, HigherSortingOrderWinsOverTreeOrderThenLaterSiblingWins) {
    SceneObject* high = MakeCanvas("High", 10);
    SceneObject* low = MakeCanvas("Low", 5);  // later in the tree, lower order
    Button* onHigh = MakeButton("OnHigh", high, {0, 0}, {200, 200}, nullptr);
    MakeButton("OnLow", low, {0, 0}, {200, 200}, nullptr);
    EXPECT_EQ(Ui().HitTest(CENTRE), &onHigh->GetSceneObject());

    // Spans x 490 to 690 while OnHigh spans 440 to 640, so both cover the centre (540) and only
    // this one reaches 680, the point probed below.
    Button* later = MakeButton("Later", high, {50, 0}, {200, 200}, nullptr);
    EXPECT_EQ(Ui().HitTest(CENTRE), &later->GetSceneObject()) << "later sibling is drawn on top";
    // The first sibling is drawn first and so ends up underneath, which hands the centre back to
    // OnHigh.
    later->GetTransform().SetAsFirstSibling();
    EXPECT_EQ(Ui().HitTest(CENTRE), &onHigh->GetSceneObject());
    EXPECT_EQ(Ui().HitTest({CENTRE.x + 140, CENTRE.y}), &later->GetSceneObject()) << "only it covers this point";
    EXPECT_EQ(Ui().HitTest({10, 10}), nullptr);
}

// The total-gold canvas nested in the shared canvas: at 149 below an open store panel (150),
// at 400 above it.
TEST_F(HitTestTest, NestedCanvasDrawsAndHitsByItsOwnOrder) {
    SceneObject* both = MakeCanvas("CanvasBoth", 0);
    SceneObject* gold = MakeCanvas("TotalGoldView", 149, &both->GetTransform());
    MakeRect("GoldImage", gold, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 100})->AddComponent<Image>();
    SceneObject* store = MakeCanvas("StoreView", 150, &both->GetTransform());
    MakeRect("StorePanel", store, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 900})->AddComponent<Image>();
    // Tree order alone would now put the gold on top, so the next check passes only if the sorting
    // orders, 149 against 150, are compared first.
    gold->GetTransform().SetAsLastSibling();

    EXPECT_EQ(Ui().HitTest(CENTRE)->Name(), "StorePanel");
    gold->GetComponent<Canvas>()->SetSortingOrder(400);
    EXPECT_EQ(Ui().HitTest(CENTRE)->Name(), "GoldImage");

    const auto& list = Ui().DrawList();
    // Only the two images make entries; the three canvases draw nothing themselves.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].object->Name(), "StorePanel");
    EXPECT_EQ(list[1].object->Name(), "GoldImage");
    EXPECT_EQ(list[1].sortingOrder, 400);
}

TEST_F(HitTestTest, ScaleZeroAndInactiveHideAndUnhitTheirWholeSubtree) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 600});
    panel->AddComponent<Image>();
    ClickCounter clicks;
    MakeButton("Close", panel, {0, 0}, {200, 100}, &clicks);
    // One entry for the panel's image and one for the button's. Both must vanish below although
    // only the panel is changed.
    ASSERT_EQ(Ui().DrawList().size(), 2u);

    // A zero scale leaves the panel active but gives it and its children no area to draw or hit.
    panel->GetTransform().SetLocalScale({0, 0, 0});
    EXPECT_EQ(Ui().HitTest(CENTRE), nullptr);
    EXPECT_TRUE(Ui().DrawList().empty());
    Tap(CENTRE);
    EXPECT_EQ(clicks.count, 0);

    panel->GetTransform().SetLocalScale({1, 1, 1});
    panel->SetActive(false);
    EXPECT_EQ(Ui().HitTest(CENTRE), nullptr);
    EXPECT_TRUE(Ui().DrawList().empty());

    panel->SetActive(true);
    canvas->SetActive(false);
    EXPECT_EQ(Ui().HitTest(CENTRE), nullptr) << "nothing counts under an inactive canvas";
    canvas->SetActive(true);
    // The count of 1 comes from this tap alone: the one made at zero scale was dropped, not kept
    // for when the panel came back.
    Tap(CENTRE);
    EXPECT_EQ(clicks.count, 1);
}

TEST_F(HitTestTest, TextsLetTapsThroughAndImagesBlockThem) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    ClickCounter clicks;
    MakeButton("Button", canvas, {0, 0}, {400, 200}, &clicks);
    SceneObject* label = MakeRect("Label", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    // The label is the later sibling with the same rectangle, so it lies over the whole button.
    label->AddComponent<Text>()->SetText("100");
    Tap(CENTRE);
    EXPECT_EQ(clicks.count, 1) << "a text over the button is not a raycast target";

    SceneObject* cover = MakeRect("Cover", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    Image* image = cover->AddComponent<Image>();
    image->SetColor({0, 0, 0, 0});  // invisible, still in the way
    Tap(CENTRE);
    EXPECT_EQ(clicks.count, 1);
    // Being a raycast target decides what blocks a tap, not the colour's alpha: the clear image
    // held the count at 1 until this flag was turned off.
    image->SetRaycastTarget(false);
    Tap(CENTRE);
    EXPECT_EQ(clicks.count, 2);
}

TEST_F(HitTestTest, ButtonWithoutAnImageTakesTapsOnItsOwnRectangle) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* o = MakeRect("TextButton", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 100});
    o->AddComponent<Text>()->SetText("Play");
    ClickCounter clicks;
    // No Image is added and the text takes no taps, so the hit has to come from the button's own
    // rectangle.
    o->AddComponent<Button>()->OnClick.Add<&ClickCounter::OnClick>(&clicks);
    Tap(CENTRE);
    // The right edge is at 540 + 150 = 690, so this tap at 691 misses by one pixel and the count
    // stays at 1.
    Tap({CENTRE.x + 151, CENTRE.y});
    EXPECT_EQ(clicks.count, 1);
}

TEST_F(HitTestTest, ButtonsThatCannotBePressedDoNotClickAndSwallowTheTap) {
    struct Case {
        const char* name;
        void (*disable)(Button&);
    } cases[] = {
        {"not interactable", [](Button& b) { b.SetInteractable(false); }},
        {"inactive object", [](Button& b) { b.GetSceneObject().SetActive(false); }},
    };
    for (const Case& c : cases) {
        SceneObject* canvas = MakeCanvas("Canvas", 0);
        ClickCounter below, top;
        MakeButton("Below", canvas, {0, 0}, {400, 400}, &below);
        Button* b = MakeButton("Top", canvas, {0, 0}, {200, 200}, &top);
        c.disable(*b);
        Tap(CENTRE);
        EXPECT_EQ(top.count, 0) << c.name;
        // Press() called from code must obey the same rule as a tap: it returns false and leaves
        // OnClick unfired.
        EXPECT_FALSE(b->Press()) << c.name;
        EXPECT_EQ(top.count, 0) << c.name;
        // A non-interactable button still covers what is below; an inactive one is gone.
        EXPECT_EQ(below.count, std::string(c.name) == "inactive object" ? 1 : 0) << c.name;
        // Both cases build at the same spot, so the old buttons have to go before the next round.
        // It also removes them while the counters their handlers point to still exist.
        scene.DestroyImmediate(canvas);
    }
}

TEST_F(HitTestTest, ADisabledButtonPassesTheTapToTheButtonAboveIt) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    ClickCounter outer, inner;
    Button* parent = MakeButton("Row", canvas, {0, 0}, {600, 200}, &outer);
    Button* child = MakeButton("Icon", &parent->GetSceneObject(), {0, 0}, {100, 100}, &inner);
    Tap(CENTRE);
    EXPECT_EQ(inner.count, 1);
    // Disabling the component differs from SetInteractable(false): a non-interactable button keeps
    // the tap, whereas a disabled one is passed over in the search up through the parents.
    child->SetEnabled(false);
    Tap(CENTRE);
    // A total of 1 also shows that the first tap stopped at the icon and did not reach the row as
    // well.
    EXPECT_EQ(outer.count, 1) << "the icon's image still hits; the tap goes to the row";
    EXPECT_EQ(inner.count, 1);
}

TEST_F(HitTestTest, PressAndReleaseInsideClicksOnceAndReleaseOutsideDoesNot) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    ClickCounter clicks;
    Button* b = MakeButton("Start", canvas, {0, 0}, {300, 150}, &clicks);

    Press(CENTRE);
    EXPECT_TRUE(b->IsPressed());
    EXPECT_EQ(clicks.count, 0) << "nothing happens until the release";
    Frames(3);
    EXPECT_EQ(clicks.count, 0);
    Release(CENTRE);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(clicks.count, 1);
    Frames(3);
    EXPECT_EQ(clicks.count, 1);

    Press(CENTRE);
    // Moving out while held clears the pressed look but not the hold: coming back inside restores
    // it without a new press.
    Input::QueuePointerMove({10, 10});
    Frames(1);
    EXPECT_FALSE(b->IsPressed()) << "the pressed look leaves with the pointer";
    Input::QueuePointerMove(CENTRE);
    Frames(1);
    EXPECT_TRUE(b->IsPressed());
    Release({10, 10});
    EXPECT_EQ(clicks.count, 1) << "released outside";

    // The click belongs to the button under the press, so a press on empty screen leaves the
    // release with nothing to click.
    Press({10, 10});
    Release(CENTRE);
    EXPECT_EQ(clicks.count, 1) << "pressed outside, released inside";

    // Both events are queued before a single frame, so the queue has to be worked through event by
    // event; looking only at the pointer's last state would lose this tap.
    Input::QueuePointer(true, CENTRE);
    Input::QueuePointer(false, CENTRE);
    Frames(1);
    EXPECT_EQ(clicks.count, 2) << "a press and release within one frame is a tap";
}

TEST_F(HitTestTest, ButtonMadeUnpressableWhileHeldDoesNotClick) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    ClickCounter clicks;
    Button* b = MakeButton("Start", canvas, {0, 0}, {300, 150}, &clicks);
    Press(CENTRE);
    // Whether the button can be pressed is asked again at the release, so a valid press is not
    // enough.
    b->SetInteractable(false);
    Release(CENTRE);
    EXPECT_EQ(clicks.count, 0);
}

TEST_F(HitTestTest, DrawListIsInCanvasOrderThenTreeOrderWithWhatTheRendererNeeds) {
    // Made first but with the higher order: its button must come last in the list, after both
    // entries of the canvas made second.
    SceneObject* top = MakeCanvas("Top", 2);
    SceneObject* bottom = MakeCanvas("Bottom", 1);
    SceneObject* bar = MakeRect("Bar", bottom, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 40});
    Image* fill = bar->AddComponent<Image>();
    fill->SetSprite("bar");
    fill->SetFillMethod(FillMethod::Horizontal);
    fill->SetFillAmount(0.25f);
    SceneObject* label = MakeRect("Label", bar, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 40});
    label->AddComponent<Text>()->SetText("12.5s.");
    Button* b = MakeButton("Pause", top, {0, 0}, {100, 100}, nullptr);
    b->SetInteractable(false);

    const auto& list = Ui().DrawList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].object, bar);
    EXPECT_EQ(list[0].sprite, "bar");
    EXPECT_EQ(list[0].fillMethod, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(list[0].fillAmount, 0.25f);
    EXPECT_EQ(list[0].look, ButtonLook::None);
    // The rectangle stays the full 400 wide at a fill of 0.25; the fill travels as a separate
    // value for the renderer to apply. Its corner is 540 - 200 = 340 and 960 - 20 = 940.
    ExpectRect(list[0].rect, {340, 940}, {400, 40});
    EXPECT_EQ(list[1].kind, DrawKind::Text);
    EXPECT_EQ(list[1].text, "12.5s.");
    // No size was set, so this is the default of a Text, unchanged because the canvas scale is 1
    // here.
    EXPECT_FLOAT_EQ(list[1].fontSize, 36);
    EXPECT_EQ(list[2].object, &b->GetSceneObject());
    EXPECT_EQ(list[2].look, ButtonLook::Disabled);
}

}  // namespace
}  // namespace engine::test
