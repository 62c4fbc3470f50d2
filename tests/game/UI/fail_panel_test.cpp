// The fail panel: which sub-panel a death shows, the continues (power-ups resumed in their
// order, four a run), the return that banks the run once and goes to the menu, its keys, and
// a rewarded video's outcome through the ad manager.
#include <gtest/gtest.h>

#include "engine/store/current_store.h"
#include "engine/tween/tween.h"
#include "game/Managers/ad_manager.h"
#include "game/UI/FailPanel/fail_panel_bank.h"
#include "panels_fixture.h"

using ToviRunner::Data::PowerUpType;
using ToviRunner::UI::BankedRun;
using ToviRunner::UI::BankRun;
using ToviRunner::UI::FailPanelView;
using ToviRunner::UI::RequestPowerUp;

namespace {

// Stands in for the power-up module on the panel's events.
struct PowerUps {
    // Copied into the panel's request whenever it asks, so setting flags here decides which
    // power-ups count as running at a continue. Left at its default, none do.
    RequestPowerUp running;
    std::vector<PowerUpType> resumed;
    int pauses = 0;
    int continues = 0;
    // The request comes by reference and is overwritten whole. The panel reads the answer from its
    // own object once the event returns.
    void OnRequestStartPowerUp(RequestPowerUp& r) { r = running; }
    void OnAllPowerContinue(PowerUpType type) { resumed.push_back(type); }
    void OnAllPowerPause() { ++pauses; }
    void OnContinueGame() { ++continues; }
    // The events keep this object's address, so it has to stay where it is for as long as the
    // panel raises them.
    void Connect(FailPanelView& v) {
        v.RequestStartPowerUp.Add<&PowerUps::OnRequestStartPowerUp>(this);
        v.AllPowerContinue.Add<&PowerUps::OnAllPowerContinue>(this);
        v.AllPowerPause.Add<&PowerUps::OnAllPowerPause>(this);
        v.ContinueGame.Add<&PowerUps::OnContinueGame>(this);
    }
};

// A missing object, or one without a text, gives a marker naming the path, so a wrong path shows
// up as a readable mismatch and not as a null dereference.
std::string TextAt(engine::Scene& scene, const std::string& path) {
    engine::SceneObject* o = scene.FindPath("FailPanelView/" + path);
    return o && o->GetComponent<engine::Text>() ? o->GetComponent<engine::Text>()->GetText() : "<missing " + path + ">";
}
// Asks for the state in the hierarchy, so a child under a hidden parent reads as hidden. A path
// that finds nothing reads as inactive too.
bool ActiveAt(engine::Scene& scene, const std::string& path) {
    engine::SceneObject* o = scene.FindPath("FailPanelView/" + path);
    return o && o->ActiveInHierarchy();
}

}  // namespace

using FailPanel = PanelsFixture;

// A run that reaches the stored high score gets the high score panel, and a tie is enough. The
// panel is not closed between the cases, so each opening also has to undo the sub-panel and the
// texts chosen by the one before.
TEST_F(FailPanel, TheRunAgainstTheStoredHighScoreChoosesTheSubPanel) {
    EnterRun();
    EXPECT_EQ(failPanel->GetTransform().LocalScale().x, 0) << "hidden until a death";
    // 99 against 100 falls short, 100 ties and 250 beats it. 0 against 0 is the first run of a new
    // player, which also counts as reaching the high score.
    struct Case {
        int32_t highScore, score;
        bool highScorePanel;
    } cases[] = {{100, 99, false}, {100, 100, true}, {100, 250, true}, {0, 0, true}};
    // Set once and shown unchanged through the four openings. If opening the panel banked the 14
    // earned, the text would read at least 354 from the second case on.
    store.SetInt("TotalGoldsAmount", 340);
    PowerUps powerUps;
    powerUps.Connect(*failPanel);
    for (const Case& c : cases) {
        SCOPED_TRACE("high score " + std::to_string(c.highScore) + ", run " + std::to_string(c.score));
        store.SetInt("HighScores", c.highScore);
        failPanel->OpenFailPanel(14, c.score);
        EXPECT_EQ(ActiveAt(*scene, "HighScorePanel"), c.highScorePanel);
        EXPECT_EQ(ActiveAt(*scene, "DefaultPanel"), !c.highScorePanel);
        const std::string panel = c.highScorePanel ? "HighScore" : "Default";
        EXPECT_EQ(TextAt(*scene, panel + "CurrentScoreText"), std::to_string(c.score));
        EXPECT_EQ(TextAt(*scene, panel + "CurrentGoldAmountText"), "340") << "the total before this run's gold";
        EXPECT_EQ(TextAt(*scene, panel + "EarnGoldAmountText"), "+14");
        // The old high score has a text of its own in the default panel, where it differs from the
        // run's score.
        if (!c.highScorePanel) {
            EXPECT_EQ(TextAt(*scene, "DefaultHighScoreText"), std::to_string(c.highScore));
        }
    }
    EXPECT_EQ(powerUps.pauses, 4) << "every opening pauses the power-ups";
    // Opening starts from scale 0 and takes time, so the full scale can be checked only after the
    // tween has run out.
    Seconds(0.6);
    EXPECT_FLOAT_EQ(failPanel->GetTransform().LocalScale().x, 1) << "tweened open";
    // No continue has been used yet, so the whole allowance of four is still there: opening the
    // panel does not spend one.
    EXPECT_EQ(TextAt(*scene, "ContinuesLeftText"), "4 left");
}

// The panel closes at once, the power-ups are resumed in a fixed order and one continue is
// counted. A second death in the same run then shows that the panel can be used again and that
// nothing is left over from the first.
TEST_F(FailPanel, AContinueResumesTheRunningPowerUpsInOrderAndOnlyOnce) {
    StartPanelRun();
    PowerUps powerUps;
    powerUps.Connect(*failPanel);
    Die();
    // Set after the death, which works because the panel asks for the running power-ups when it
    // continues and not when it opens.
    powerUps.running.IsStartWings = powerUps.running.IsStartMagnet = true;
    // Drops the sounds of the run and the death, so the last one played can only come from the
    // continue.
    audio.Clear();
    failPanel->ContinueButton();
    // Comparing the whole list checks the order and the number together: Magnet before Wings, and
    // no third entry for a power-up that was not running.
    EXPECT_EQ(powerUps.resumed, (std::vector<PowerUpType>{PowerUpType::Magnet, PowerUpType::Wings}));
    EXPECT_EQ(powerUps.continues, 1);
    EXPECT_FALSE(failPanel->IsOpen());
    EXPECT_EQ(failPanel->GetTransform().LocalScale().x, 0) << "closed at once";
    ASSERT_NE(audio.LastPlayed(), nullptr);
    EXPECT_EQ(audio.LastPlayed()->ClipName(), "Revive");
    EXPECT_EQ(failPanel->RewardedCount(), 1);

    failPanel->ContinueButton();  // a second outcome for the same failure
    EXPECT_EQ(powerUps.continues, 1) << "nothing to continue while the panel is shut";
    EXPECT_EQ(failPanel->RewardedCount(), 1);

    // The continued run needs time to get going again, since the next death has to come from
    // running into a wall.
    Seconds(3);
    // The answers and the list are reset but the continue count is not, so the second continue is
    // expected to bring it to 2.
    powerUps.running = {};
    powerUps.resumed.clear();
    Die();
    failPanel->ContinueButton();
    EXPECT_TRUE(powerUps.resumed.empty()) << "no power-up was running";
    EXPECT_EQ(powerUps.continues, 2);
}

// Continues are counted over the whole run and not per death, so four deaths use up the allowance
// and the fifth leaves the return as the one way out.
TEST_F(FailPanel, FourContinuesARunThenOnlyTheReturn) {
    StartPanelRun();
    // The label counts what is left before the tap: "4 left" at the first death, then 3, 2 and "1
    // left" at the fourth. Each pass must end with the Hero running, or the next one could not
    // die.
    for (int i = 0; i < FailPanelView::MAX_REWARDED_COUNT; ++i) {
        SCOPED_TRACE("death " + std::to_string(i + 1));
        Die();
        ASSERT_TRUE(ActiveAt(*scene, "ContinueButton"));
        EXPECT_EQ(TextAt(*scene, "ContinuesLeftText"), std::to_string(4 - i) + " left");
        // The tap is aimed at the button on screen, so the panel must first have grown from scale
        // 0.
        Seconds(0.6);  // open
        Tap(failPanel->ContinueButtonControl()->GetSceneObject());  // no video ready: granted at once
        ASSERT_FALSE(failPanel->IsOpen());
        Seconds(3);
        ASSERT_TRUE(Model().IsRun());
    }
    Die();
    EXPECT_FALSE(ActiveAt(*scene, "ContinueButton")) << "the fifth failure offers no continue";
    EXPECT_EQ(failPanel->RewardedCount(), 4);
    Seconds(0.6);
    // Space is the key of the continue button. With that button hidden the press must do nothing,
    // and it must not fall through to the return either.
    PressKey(engine::Key::Space);
    EXPECT_TRUE(failPanel->IsOpen()) << "space presses no hidden button";
    // Read after the four continues, so the check below covers just what the return takes, which
    // is one.
    const int32_t rated = store.GetInt("Rated");
    Tap(failPanel->ReturnMenuControl()->GetSceneObject());
    EXPECT_TRUE(InMenu());
    EXPECT_EQ(store.GetInt("Rated"), rated - 1);
}

// Traces one banking from end to end: "Rated" 3 becomes 2, the gold 100 + 12 becomes 112, and the
// high score goes from 50 to 80, the score that is also submitted.
TEST_F(FailPanel, ReturnBanksTheWholeRunOnceSubmitsTheScoreAndGoesToTheMenu) {
    StartPanelRun();
    store.SetInt("Rated", 3);
    store.SetInt("TotalGoldsAmount", 100);
    store.SetInt("HighScores", 50);
    Die();
    // The death has already opened the panel with the totals of the short real run. This second
    // opening replaces them, and the figures given last are the ones banked.
    failPanel->OpenFailPanel(12, 80);  // the run's totals as the runner reports them
    failPanel->ReturnButton();
    EXPECT_EQ(store.GetInt("Rated"), 2);
    EXPECT_EQ(store.GetInt("TotalGoldsAmount"), 112);
    EXPECT_EQ(store.GetInt("HighScores"), 80);
    EXPECT_EQ(leaderboard.scores, (std::vector<float>{80.0f}));
    EXPECT_TRUE(InMenu());

    // Both calls come before the next frame, while the old panel object can still be reached.
    // Banking twice would give "Rated" 1, 124 gold and a second submitted score.
    failPanel->ReturnButton();  // a late outcome of the same run (an advertisement's dismissal)
    failPanel->ContinueButton();
    EXPECT_EQ(store.GetInt("Rated"), 2) << "banked once";
    EXPECT_EQ(store.GetInt("TotalGoldsAmount"), 112);
    EXPECT_EQ(leaderboard.scores.size(), 1u);
    // A frame has to pass cleanly after the run was left and its panel called again.
    Frames(1);
}

// Works on the store alone, with no run and no panel. The three values follow different rules:
// "Rated" drops by one with no lower limit, the gold is added up to a limit, and the high score is
// the larger of the two.
TEST_F(FailPanel, BankingAddsTheGoldLowersRatedAndKeepsTheBestScore) {
    struct Case {
        int32_t rated, gold, high, earned, score;
        // In the order Rated, TotalGoldsAmount, HighScores. In the last case 2147483000 + 1000
        // would pass the largest 32-bit value by 353, so the sum stops at 2147483647 and does not
        // wrap to a negative total.
        BankedRun expected;
    } cases[] = {
        {3, 100, 50, 12, 80, {2, 112, 80}},     // a new high score
        {3, 100, 50, 12, 50, {2, 112, 50}},     // equal: stored again
        {3, 100, 50, 12, 30, {2, 112, 50}},     // lower: kept
        {0, 100, 0, 0, 0, {-1, 100, 0}},        // nothing earned: still lowers "Rated", below zero
        {-5, 2147483000, 0, 1000, 7, {-6, 2147483647, 7}},  // gold stops at the largest value
    };
    // All three keys are written anew for each case, so no case builds on what the previous one
    // banked.
    for (const Case& c : cases) {
        SCOPED_TRACE("earned " + std::to_string(c.earned) + ", score " + std::to_string(c.score));
        store.SetInt("Rated", c.rated);
        store.SetInt("TotalGoldsAmount", c.gold);
        store.SetInt("HighScores", c.high);
        ASSERT_TRUE(BankRun(store, c.earned, c.score));
        EXPECT_EQ(store.GetInt("Rated"), c.expected.Rated);
        EXPECT_EQ(store.GetInt("TotalGoldsAmount"), c.expected.TotalGoldsAmount);
        EXPECT_EQ(store.GetInt("HighScores"), c.expected.HighScores);
    }
    // This store was never opened. The false result is how a caller learns that nothing was kept.
    engine::PlayerStore closed;
    EXPECT_FALSE(BankRun(closed, 5, 5)) << "a store that cannot write banks nothing";
}

// Space continues and Return goes to the menu, but a key acts only if a tap on its button would
// get through. The test tries the keys under a cover, on the open panel and on a shut one.
TEST_F(FailPanel, KeysPressTheButtonsOnlyWhereATapWouldReachThem) {
    StartPanelRun();
    Die();
    Seconds(0.6);
    // A full-screen picture drawn over the panel (as an advertisement is) takes what a tap
    // on its buttons would; so do their keys.
    engine::SceneObject* cover = scene->CreateObject("Cover", Controller()->CanvasBoth());
    // Anchors at the two corners with no extra size stretch the cover over the whole canvas, so it
    // lies over both buttons.
    auto* rect = cover->AddComponent<engine::RectTransform>();
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetSizeDelta({0, 0});
    // Being a raycast target is what makes the picture take taps. Without it they would pass
    // through to the buttons below.
    cover->AddComponent<engine::Image>()->SetRaycastTarget(true);
    PressKey(engine::Key::Return);
    PressKey(engine::Key::Space);
    EXPECT_TRUE(failPanel->IsOpen()) << "the cover takes the keys' taps";
    EXPECT_FALSE(InMenu());
    // Removed at once and not at the end of a frame, so the next key press already finds the
    // buttons free.
    scene->DestroyImmediate(cover);

    PressKey(engine::Key::Space);
    EXPECT_FALSE(failPanel->IsOpen()) << "space continues";
    Seconds(3);
    ASSERT_TRUE(Model().IsRun());
    // The shut panel is still in the scene, so its keys have to be refused because of its state
    // and not because it is gone.
    PressKey(engine::Key::Return);
    EXPECT_FALSE(InMenu()) << "no key acts on a shut panel";
    Die();
    Seconds(0.6);
    PressKey(engine::Key::Return);
    EXPECT_TRUE(InMenu()) << "return confirms the return";
}

namespace {

// A provider with one video always ready; the test says how it ends.
class ScriptedAds final : public IAdService {
public:
    // The configuration is ignored. What matters is the listener, through which the ad manager
    // hears how a video went.
    void Start(const AdConfig&, IAdListener* listener) override { _listener = listener; }
    void SetListener(IAdListener* listener) override { _listener = listener; }
    bool IsInitialized() const override { return true; }
    void LoadBanner() override {}
    void ShowBanner() override {}
    void HideBanner() override {}
    void LoadInterstitial() override {}
    // No interstitial is ever ready, so the rewarded video is the one advertisement that can
    // change the outcome.
    bool IsInterstitialReady() const override { return false; }
    void ShowInterstitial() override {}
    void LoadRewardedVideo() override {}
    // Not ready while one is showing, so a second request made under a running video finds nothing
    // to start.
    bool IsRewardedVideoReady() const override { return !showing; }
    // The flag is raised before the listener is told, so a listener that asks during the callback
    // already sees a video showing.
    void ShowRewardedVideo() override {
        showing = true;
        _listener->OnVideoShow();
    }
    bool IsShowing() const override { return showing; }
    // Completion alone leaves the video on screen. Close has to follow, as the two are separate
    // events and the reward depends on the first having come.
    void WatchToTheEnd() { _listener->OnVideoComplete(); }
    // The flag drops before the dismissal is reported, so whatever the listener does in answer
    // sees the provider free again.
    void Close() {
        showing = false;
        _listener->OnVideoDismiss();
    }
    bool showing = false;

private:
    // Not owned, and used without a check by the callbacks, so a listener must be attached before
    // a video is shown.
    IAdListener* _listener = nullptr;
};

// The game controller's part: the ad manager's outcomes go to the fail panel of the run.
struct PanelHost final : IAdRunHost {
    // Filled in after the ad manager is built, and before any outcome can arrive, since both calls
    // use it unchecked.
    FailPanelView* panel = nullptr;
    void ContinueButton() override { panel->ContinueButton(); }
    void ReturnButton() override { panel->ReturnButton(); }
};

}  // namespace

// The stored flag says a reward is due, but this video ends without a completion. The flag must
// therefore be cleared before the dismissal is judged, or the old value would buy a continue.
TEST_F(FailPanel, AStaleRewardFlagDoesNotPayForAVideoClosedEarly) {
    StartPanelRun();
    ScriptedAds ads;
    PanelHost host;
    AdManager manager(ads, &host);
    // Set for the class and not for one panel, so it outlasts this test's manager until the
    // fixture's TearDown sets it back to null.
    FailPanelView::UseAdManager(&manager);
    host.panel = failPanel;
    store.SetInt("IsRewardedComplete", 1);  // left by a launch killed between a completion and its dismissal
    store.SetInt("Rated", 3);

    Die();
    Seconds(0.6);
    Tap(failPanel->ContinueButtonControl()->GetSceneObject());
    ASSERT_TRUE(ads.showing);
    EXPECT_TRUE(failPanel->IsOpen()) << "the panel waits for the video";
    // The panel is still open under the video, so this press could ask again. It must neither
    // start a second video nor be granted as a free continue.
    PressKey(engine::Key::Space);  // pressed again under the video
    // Closing with no completion before it is what makes this an unwatched video, and the host's
    // ReturnButton then banks the run: "Rated" goes from 3 to 2.
    ads.Close();
    EXPECT_EQ(failPanel->RewardedCount(), 0) << "an unwatched video continues nothing";
    EXPECT_TRUE(InMenu()) << "closed early: the run is banked and over";
    EXPECT_EQ(store.GetInt("Rated"), 2);
    EXPECT_EQ(store.GetInt("IsRewardedComplete"), 0);
}

// The completion already continues the run while the video is still up. The dismissal that follows
// must then neither continue a second time nor count as a video closed early and send the player
// to the menu.
TEST_F(FailPanel, AVideoWatchedToTheEndContinuesOnce) {
    StartPanelRun();
    ScriptedAds ads;
    PanelHost host;
    AdManager manager(ads, &host);
    FailPanelView::UseAdManager(&manager);
    host.panel = failPanel;

    Die();
    Seconds(0.6);
    Tap(failPanel->ContinueButtonControl()->GetSceneObject());
    ads.WatchToTheEnd();
    EXPECT_FALSE(failPanel->IsOpen());
    ads.Close();
    EXPECT_EQ(failPanel->RewardedCount(), 1);
    EXPECT_FALSE(InMenu());
    // Cleared once the video is dealt with, so the next one starts with no reward owed.
    EXPECT_EQ(store.GetInt("IsRewardedComplete"), 0);
    Seconds(3);
    EXPECT_TRUE(Model().IsRun());
}
