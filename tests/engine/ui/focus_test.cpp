// The keys' focus on the panels: which button an arrow goes to, which panel has the keys,
// what is skipped, what Return and Escape press, and the ring that shows it.
#include <gtest/gtest.h>

#include "engine/ui/focus.h"
#include "ui_fixture.h"

namespace engine::test {
namespace {

// Reads the arrows in the frame's update, as steering does.
class ArrowReader : public Component {
public:
    int downs = 0;
    void Update() override { downs += Input::GetKeyDown(Key::Left) + Input::GetKeyDown(Key::PadDown); }
};

// A view with its own Return shortcut, as the fail panel has.
class ReturnShortcut : public Component {
public:
    Button* target = nullptr;
    void Update() override {
        if (Input::GetKeyDown(Key::Return) && target) target->Press();
    }
};

class FocusTest : public UiFixture {
protected:
    SceneObject* MakePanel(const char* name, SceneObject* parent, Vec2 size) {
        SceneObject* p = MakeRect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
        p->AddComponent<Image>();  // takes the taps that miss its buttons
        p->AddComponent<FocusPanel>();
        return p;
    }
    Button* Marked(const char* name, SceneObject* panel, Vec2 centre, ClickCounter* clicks, bool primary = false,
                   bool cancel = false) {
        Button* b = MakeButton(name, panel, centre, {200, 120}, clicks);
        b->SetFocus(true, primary, cancel);
        return b;
    }
    void Key(engine::Key key) {
        Input::QueueKey(key, true);
        Input::QueueKey(key, false);
        Frames(1);
    }
    FocusNavigator& Focus() { return Ui().Focus(); }
    std::string FocusedName() {
        Button* b = Focus().Focused();
        return b ? b->GetSceneObject().Name() : "<none>";
    }
};

// A cross around a centre button, and a far button low on the right.
TEST(FocusNearest, PicksTheNearestAheadWithSidewaysCostingDouble) {
    const UIRect centre{{400, 400}, {200, 100}};
    const UIRect rects[] = {
        {{400, 600}, {200, 100}},  // 0 straight up
        {{400, 200}, {200, 100}},  // 1 straight down
        {{100, 400}, {200, 100}},  // 2 left
        {{700, 400}, {200, 100}},  // 3 right
        {{640, 520}, {200, 100}},  // 4 up and to the right: nearer ahead, but sideways
        {{700, 380}, {200, 100}},  // 5 right, 20 lower: same row, never "down"
    };
    struct Case {
        FocusMove move;
        int expected;
    } cases[] = {{FocusMove::Up, 0}, {FocusMove::Down, 1}, {FocusMove::Left, 2}, {FocusMove::Right, 3}};
    for (const Case& c : cases) EXPECT_EQ(FocusNavigator::Nearest(centre, c.move, rects), c.expected);

    // Nothing that way: no move. Ties go to the first listed.
    const UIRect top{{400, 600}, {200, 100}};
    EXPECT_EQ(FocusNavigator::Nearest(top, FocusMove::Up, rects), -1);
    const UIRect steep[] = {{{300, -400}, {100, 100}}};
    EXPECT_EQ(FocusNavigator::Nearest(centre, FocusMove::Left, steep), -1) << "far more down than left";
    const UIRect twins[] = {{{100, 100}, {100, 100}}, {{300, 100}, {100, 100}}};
    EXPECT_EQ(FocusNavigator::Nearest({{200, 400}, {100, 100}}, FocusMove::Down, twins), 0);
    EXPECT_EQ(FocusNavigator::Nearest({{200, 100}, {100, 100}}, FocusMove::Up, twins), -1) << "a row is not up";
}

TEST_F(FocusTest, ArrowsMoveOverThePanelAndAreNotAlsoSteering) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* card = MakePanel("Card", canvas, {800, 900});
    ClickCounter clicks;
    Marked("Continue", card, {0, 250}, &clicks, true);
    Marked("Menu", card, {0, 50}, &clicks);
    Marked("Music", card, {-150, -200}, &clicks);
    Marked("Sfx", card, {150, -200}, &clicks);
    auto* reader = scene.CreateObject("Steering")->AddComponent<ArrowReader>();

    EXPECT_EQ(Focus().Focused(), nullptr) << "nothing before a key";
    Key(Key::PadDown);
    EXPECT_EQ(FocusedName(), "Continue") << "the first key shows the primary, without moving";
    EXPECT_TRUE(Focus().RingShown());
    struct Step {
        engine::Key key;
        const char* expected;
    } steps[] = {{Key::Down, "Menu"},  {Key::Down, "Music"},  {Key::Right, "Sfx"}, {Key::PadRight, "Sfx"},
                 {Key::W, "Menu"},     {Key::Up, "Continue"}, {Key::Left, "Continue"}};
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(FocusedName(), s.expected);
    }
    EXPECT_EQ(reader->downs, 0) << "the panel took every arrow";
    EXPECT_EQ(clicks.count, 0) << "moving presses nothing";
}

TEST_F(FocusTest, WithNoMarkedButtonOnScreenTheArrowsStayWithTheGame) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    MakeButton("Pause", canvas, {-400, 800}, {116, 116}, nullptr);  // a HUD button: not marked
    SceneObject* panel = MakePanel("FailPanel", canvas, {800, 900});
    Marked("Continue", panel, {0, 0}, nullptr, true);
    panel->GetTransform().SetLocalScale({0, 0, 0});  // shut
    auto* reader = scene.CreateObject("Steering")->AddComponent<ArrowReader>();

    Key(Key::Left);
    Key(Key::PadDown);
    EXPECT_EQ(reader->downs, 2);
    EXPECT_EQ(Focus().FrontPanel(), nullptr);
    EXPECT_EQ(Focus().Focused(), nullptr);
}

TEST_F(FocusTest, ThePanelOnTopHasTheKeysAndCoveredHiddenOrDisabledButtonsAreSkipped) {
    SceneObject* both = MakeCanvas("CanvasBoth", 0);
    SceneObject* fail = MakePanel("FailPanel", both, {800, 900});
    ClickCounter failClicks;
    Marked("FailContinue", fail, {0, 100}, &failClicks, true);
    Marked("FailReturn", fail, {0, -100}, &failClicks, false, true);
    // A higher canvas earlier in the tree draws above: its full-screen panel covers the card.
    SceneObject* ad = MakeCanvas("Ad", 100);
    ad->GetTransform().SetAsFirstSibling();
    SceneObject* adPanel = MakePanel("AdPanel", ad, {1080, 1920});
    ClickCounter adClicks;
    Marked("Close", adPanel, {300, 700}, &adClicks, true, true);
    Marked("Creative", adPanel, {0, 0}, &adClicks);
    Button* disabled = Marked("Disabled", adPanel, {0, -300}, &adClicks);
    disabled->SetInteractable(false);
    Marked("Inactive", adPanel, {0, -500}, &adClicks)->GetSceneObject().SetActive(false);
    SceneObject* shut = MakeRect("Shut", adPanel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -700}, {300, 200});
    Marked("UnderShut", shut, {0, 0}, &adClicks);
    shut->GetTransform().SetLocalScale({1, 0, 1});
    MakeButton("Unmarked", adPanel, {-300, -700}, {200, 120}, &adClicks);

    Key(Key::Down);
    EXPECT_EQ(FocusedName(), "Close");
    EXPECT_EQ(Focus().FrontPanel(), adPanel);
    for (engine::Key k : {Key::Down, Key::Down, Key::Down, Key::Left, Key::Right}) Key(k);
    EXPECT_EQ(FocusedName(), "Creative") << "nothing below the creative can take the focus";

    // The advertisement goes: the card under it comes to the front and starts on its primary.
    ad->SetActive(false);
    Key(Key::Down);
    EXPECT_EQ(Focus().FrontPanel(), fail);
    EXPECT_EQ(FocusedName(), "FailContinue");
    Key(Key::Down);
    EXPECT_EQ(FocusedName(), "FailReturn");
    EXPECT_EQ(failClicks.count + adClicks.count, 0);
}

// The menu's shape: a start button and a row of icons of several views, under no panel, and a
// settings sheet opened over them (without covering them) from a view earlier in the tree.
TEST_F(FocusTest, AnOpenPanelHasTheKeysOverTheScreensOwnButtonsWhichHaveThemOtherwise) {
    SceneObject* both = MakeCanvas("CanvasBoth", 0);
    SceneObject* settingsView = MakeRect("SettingsView", both, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    SceneObject* sheet = MakePanel("SettingsSheet", settingsView, {700, 700});
    sheet->GetTransform().SetLocalScale({0, 0, 0});
    ClickCounter music;
    Marked("Music", sheet, {0, 100}, &music, true);
    struct Closer {
        SceneObject* sheet;
        void OnClick() { sheet->GetTransform().SetLocalScale({0, 0, 0}); }
    } closer{sheet};
    Marked("Close", sheet, {250, 250}, nullptr, false, true)->OnClick.Add<&Closer::OnClick>(&closer);
    SceneObject* tapStartView = MakeRect("TapStartView", both, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    ClickCounter start;
    Marked("Start", tapStartView, {0, -700}, &start, true);
    Marked("SettingsIcon", tapStartView, {200, -500}, nullptr);

    Key(Key::PadA);
    Key(Key::PadA);
    EXPECT_EQ(start.count, 1) << "no panel open: A presses the start";
    EXPECT_TRUE(Focus().HasKeys());
    EXPECT_EQ(Focus().FrontPanel(), nullptr);
    Key(Key::Up);
    EXPECT_EQ(FocusedName(), "SettingsIcon");

    sheet->GetTransform().SetLocalScale({1, 1, 1});
    Frames(1);
    EXPECT_EQ(Focus().FrontPanel(), sheet);
    EXPECT_EQ(FocusedName(), "Music");
    Key(Key::Down);
    EXPECT_EQ(FocusedName(), "Music") << "the start below is not the sheet's";
    Key(Key::Return);
    EXPECT_EQ(music.count, 1);
    Key(Key::Escape);
    Frames(1);
    EXPECT_EQ(Focus().FrontPanel(), nullptr) << "Escape closed the sheet";
    EXPECT_EQ(FocusedName(), "Start");
    EXPECT_EQ(start.count, 1);
}

TEST_F(FocusTest, ReturnPressesTheFocusOnceSeenEscapeTheCancelAndAPanelsOwnKeyComesFirst) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* panel = MakePanel("Panel", canvas, {800, 900});
    ClickCounter go, stop;
    Marked("Go", panel, {0, 100}, &go, true);
    Marked("Stop", panel, {0, -100}, &stop, false, true);

    Key(Key::Return);
    EXPECT_EQ(go.count, 0) << "the first Return only shows the focus";
    Key(Key::PadA);
    EXPECT_EQ(go.count, 1);
    Key(Key::Escape);
    EXPECT_EQ(stop.count, 1);
    Key(Key::PadB);
    EXPECT_EQ(stop.count, 2);
    EXPECT_EQ(FocusedName(), "Go") << "cancel does not move the focus";

    // A pointer use hides the ring: Return shows it again first, Escape cancels at once.
    Input::QueuePointerMove({10, 10});
    Frames(1);
    EXPECT_FALSE(Focus().RingShown());
    Key(Key::Return);
    EXPECT_EQ(go.count, 1);
    Key(Key::Return);
    EXPECT_EQ(go.count, 2);
    Input::QueuePointerMove({20, 20});
    Frames(1);
    Key(Key::Escape);
    EXPECT_EQ(stop.count, 3);

    // The panel's own Return presses Stop in its update: the focus leaves the key to it.
    auto* shortcut = panel->AddComponent<ReturnShortcut>();
    shortcut->target = panel->GetTransform().Children()[1]->GetSceneObject().GetComponent<Button>();
    Key(Key::Return);
    EXPECT_EQ(stop.count, 4);
    EXPECT_EQ(go.count, 2);
}

TEST_F(FocusTest, APanelShutAndOpenedAgainStartsOnItsPrimary) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* panel = MakePanel("Panel", canvas, {800, 900});
    Marked("First", panel, {0, 100}, nullptr);
    Marked("Primary", panel, {0, -100}, nullptr, true);
    Key(Key::Up);
    Key(Key::Up);
    ASSERT_EQ(FocusedName(), "First");

    panel->GetTransform().SetLocalScale({0, 0, 0});
    Frames(1);
    EXPECT_EQ(Focus().Focused(), nullptr);
    panel->GetTransform().SetLocalScale({1, 1, 1});
    Frames(1);
    EXPECT_EQ(FocusedName(), "Primary") << "keys in use: the ring comes back on the primary at once";
    EXPECT_TRUE(Focus().RingShown());

    // Without a primary that can be pressed, the first in drawing order.
    panel->GetTransform().Children()[1]->GetSceneObject().SetActive(false);
    Frames(1);
    EXPECT_EQ(FocusedName(), "First");
}

TEST_F(FocusTest, TheRingIsAWhiteOutlineBehindTheButtonGrownFivePercent) {
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* panel = MakePanel("Panel", canvas, {800, 900});
    Button* b = Marked("Go", panel, {0, 0}, nullptr, true);
    MakeRect("Label", &b->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50})->AddComponent<Text>()->SetText("Go");
    auto entriesOf = [&](const char* name) {
        std::vector<DrawEntry> out;
        for (const DrawEntry& e : Ui().DrawList())
            if (e.object->Name() == name) out.push_back(e);
        return out;
    };
    ASSERT_EQ(entriesOf("Go").size(), 1u) << "no ring before a key";
    nlohmann::ordered_json summary;
    b->Summarize(summary);
    EXPECT_FALSE(summary.contains("focused"));

    Key(Key::Down);
    const auto go = entriesOf("Go");
    ASSERT_EQ(go.size(), 2u);
    EXPECT_EQ(go[0].sprite, FocusNavigator::RING_SPRITE) << "drawn before the button, so behind it";
    EXPECT_EQ(go[0].color.r + go[0].color.g + go[0].color.b + go[0].color.a, 4.0f);
    // At 1080x1920 a canvas unit is a pixel: the button 210x126 about its centre, the ring
    // RING_WIDTH wider on every side.
    ExpectRect(go[1].rect, {540 - 105, 960 - 63}, {210, 126}, "button");
    const float w = FocusNavigator::RING_WIDTH * FocusNavigator::GROWTH;
    ExpectRect(go[0].rect, {540 - 105 - w, 960 - 63 - w}, {210 + 2 * w, 126 + 2 * w}, "ring");
    ExpectRect(entriesOf("Label")[0].rect, {540 - 52.5f, 960 - 26.25f}, {105, 52.5f}, "its children grow with it");
    summary.clear();
    b->Summarize(summary);
    EXPECT_EQ(summary["focused"], true);

    Input::QueuePointerMove({5, 5});
    Frames(1);
    EXPECT_EQ(entriesOf("Go").size(), 1u) << "a pointer move hides it";
}

}  // namespace
}  // namespace engine::test
