/*
 * Drives AdManager through whole advertisements on the real house-ad service and on the provider
 * that has none. A test shows an ad, lets frames run or presses the close button, and then reads
 * the results from four places: the recording host, the log lines, the stored completion flag with
 * the music, and the analytics outbox. The manager keeps references to a service and to the host,
 * so the fixture replaces and destroys them in a fixed order. The last test checks the shipped ad
 * assets by themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../game_fixture.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"
#include "game/Managers/ad_manager.h"
#include "game/Managers/event_outbox.h"
#include "game/Managers/ga_event_manager.h"
#include "game/Managers/house_ad_service.h"
#include "game/Managers/no_ad_service.h"
#include "game/Sound/sound_manager.h"

namespace {

// Stands in for the game controller: counts what the ad manager asks of the fail panel, and
// on which thread.
struct RecordingHost : IAdRunHost {
    int continues = 0, returns = 0;
    // One id is kept per call, so a callback arriving on another thread can be told from one on
    // the test's thread.
    std::vector<std::thread::id> threads;
    void ContinueButton() override {
        ++continues;
        threads.push_back(std::this_thread::get_id());
    }
    void ReturnButton() override {
        ++returns;
        threads.push_back(std::this_thread::get_id());
    }
};

constexpr int VIDEO_FRAMES = 15 * 60;  // the authored 15 s at 1/60 s a frame

}  // namespace

class AdManagerTest : public GameFixture {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can use the sound
    // manager without checking it again.
    void SetUp() override {
        GameFixture::SetUp();
        Managers::Outbox::Install(&outbox);
        BuildMainScene();  // with the scene's analytics manager
        ASSERT_NE(Managers::GaEventManager::Instance(), nullptr);
        // The volume must be above zero for a dismissal to bring the music back; with 0 it stays
        // silent.
        store.SetFloat("MusicVolume", 0.1f);
        store.SetInt("IsRewardedComplete", 0);
        sound = ToviRunner::Sound::SoundManager::Instance();
        ASSERT_NE(sound, nullptr);
        sound->Play();
        Frames(1);
        // Capture begins once the scene is up, so the lines read later start with those of the
        // test's own manager.
        engine::Log::StartCapture();
    }
    void TearDown() override {
        engine::Log::StopCapture();
        // The manager goes first, while the scene, the service and the host it works with still
        // exist.
        manager.reset();
        GameFixture::TearDown();
        // The outbox is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed. This waits until the scene has been torn down.
        Managers::Outbox::Install(nullptr);
    }

    void Make(IAdService& service) { manager = std::make_unique<AdManager>(service, &host); }
    // A fresh house-ad service (and manager on it), owned here so it outlives the manager.
    HouseAdService& House(bool dismissAtEnd, bool available = true,
                          std::optional<HouseAdOutcome> next = std::nullopt) {
        // The old manager refers to the old service, which the next line destroys, so it has to go
        // before it.
        manager.reset();
        house = std::make_unique<HouseAdService>(dismissAtEnd);
        // Availability and outcome are set before the manager is made, because its construction
        // already loads both kinds of ad. Setting them later would let a "no fill" case start with
        // a video ready.
        house->SetVideoAvailable(available);
        if (next) house->SetNextVideoOutcome(*next);
        Make(*house);
        return *house;
    }

    // The ad manager's lines logged since `from`, without their prefix.
    std::vector<std::string> AdLines(size_t from = 0) const {
        std::vector<std::string> lines;
        const auto& captured = engine::Log::Captured();
        const std::string prefix = AdManager::LOG_PREFIX;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test that skips lines from other sources.
        for (size_t i = from; i < captured.size(); ++i)
            if (captured[i].rfind(prefix, 0) == 0) lines.push_back(captured[i].substr(prefix.size()));
        return lines;
    }
    // Gives the position to pass to AdLines, so a test sees only what was logged after this
    // moment.
    size_t Mark() const { return engine::Log::Captured().size(); }
    bool MusicPlaying() const { return sound->MusicSource()->IsPlaying(); }
    // Counts since launch, not since the last video, so a test that shows several has to compare
    // before and after.
    int RewardedEvents() {
        int n = 0;
        for (const auto& e : outbox.SinceLaunch())
            if (e.Name == "ad" && e.Params.value("adType", "") == "rewardedVideo") ++n;
        return n;
    }
    // Gives null when the panel is not on screen, so callers check it before pressing.
    engine::Button* CloseButton() const {
        engine::SceneObject* object = scene->FindPath("HouseAdView/CloseButton");
        return object ? object->GetComponent<engine::Button>() : nullptr;
    }

    // Members are destroyed in reverse order, so the manager at the end of the list goes before
    // the services, the host and the outbox above it.
    Managers::EventOutbox outbox;
    ToviRunner::Sound::SoundManager* sound = nullptr;
    RecordingHost host;
    std::unique_ptr<HouseAdService> house;
    NoAdService none;
    std::unique_ptr<AdManager> manager;
};

TEST_F(AdManagerTest, StartingLoadsAnInterstitialThenAVideo) {
    HouseAdService& house = House(true);
    // Both loads happen during construction, with no frame run, and the interstitial comes before
    // the video.
    EXPECT_EQ(AdLines(), (std::vector<std::string>{"Load Interstitial", "OnInterstitialReady: HouseAds with ecpm: 0",
                                                   "Load RewardedVideo", "OnVideoReady: HouseAds with ecpm: 0"}));
    EXPECT_TRUE(house.IsRewardedVideoReady());
    EXPECT_FALSE(manager->Config().AndroidAppId.empty()) << "the mediation configuration comes from its asset";
}

// Each way a continue can end: what the fail panel is asked, what is logged, the stored flag,
// the music and the analytics, all on the main thread.
TEST_F(AdManagerTest, EveryOutcomeOfAContinue) {
    // An empty outcome with a video available means it plays its full length. A failure to show
    // asks nothing of the host and leaves the music paused, while having no video at all grants
    // the continue. Only videos that were really shown count as analytics events.
    const struct Case {
        const char* name;
        bool available;
        std::optional<HouseAdOutcome> next;
        int continues, returns;
        bool musicAfter;
        int rewardedEvents;
        std::vector<std::string> lines;
    } CASES[] = {
        {"plays to its end", true, std::nullopt, 1, 0, true, 1,
         {"Show RewardedVideo", "OnVideoShow", "OnVideoComplete", "OnVideoDismiss", "Load RewardedVideo",
          "OnVideoReady: HouseAds with ecpm: 0"}},
        {"scripted complete", true, HouseAdOutcome::Complete, 1, 0, true, 1,
         {"Show RewardedVideo", "OnVideoShow", "OnVideoComplete", "OnVideoDismiss", "Load RewardedVideo",
          "OnVideoReady: HouseAds with ecpm: 0"}},
        {"closed early", true, HouseAdOutcome::Close, 0, 1, true, 1,
         {"Show RewardedVideo", "OnVideoShow", "OnVideoDismiss", "Load RewardedVideo",
          "OnVideoReady: HouseAds with ecpm: 0"}},
        {"fails to show", true, HouseAdOutcome::Fail, 0, 0, false, 0, {"Show RewardedVideo", "OnVideoFailToShow"}},
        {"none ready", false, std::nullopt, 1, 0, true, 0,
         {"Show RewardedVideo", "Load RewardedVideo", "OnVideoFail called and reason is: no fill"}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        host = {};
        // A new service and manager for each case, so a spent video or scripted outcome does not
        // carry over.
        HouseAdService& house = House(true, c.available, c.next);
        // The case that fails to show leaves the music paused, so it is started again for the next
        // one.
        sound->Play();
        // Taken after the manager is made, which keeps its initial load lines out of the
        // comparison.
        const size_t mark = Mark();
        const int eventsBefore = RewardedEvents();
        manager->ShowRewardedVideo();
        EXPECT_EQ(house.NextVideoOutcome(), std::nullopt) << "a scripted outcome is for one video";
        // The few frames beyond the 900 of the video leave room for the dismissal and the removal
        // of the panel.
        Frames(VIDEO_FRAMES + 5);
        EXPECT_EQ(host.continues, c.continues);
        EXPECT_EQ(host.returns, c.returns);
        EXPECT_EQ(AdLines(mark), c.lines);
        // The flag is back to 0 whatever the outcome, including after a completed video.
        EXPECT_EQ(store.GetInt("IsRewardedComplete"), 0);
        EXPECT_EQ(MusicPlaying(), c.musicAfter);
        EXPECT_EQ(RewardedEvents() - eventsBefore, c.rewardedEvents);
        EXPECT_EQ(house.ShowingView(), nullptr);
        EXPECT_EQ(scene->FindPath("HouseAdView"), nullptr) << "the panel is gone after its dismissal";
        for (std::thread::id id : host.threads) EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST_F(AdManagerTest, AVideoOnScreenPausesTheMusicAndCountsDownVisibly) {
    HouseAdService& house = House(true);
    manager->ShowRewardedVideo();
    // Checked before any frame runs: the music stops within the call that shows the video.
    EXPECT_FALSE(MusicPlaying());
    Frames(2);
    HouseAdView* view = house.ShowingView();
    ASSERT_NE(view, nullptr);
    engine::SceneObject* countdown = scene->FindPath("HouseAdView/CountdownText");
    engine::SceneObject* reward = scene->FindPath("HouseAdView/RewardText");
    ASSERT_TRUE(countdown && reward);
    EXPECT_EQ(countdown->GetComponent<engine::Text>()->GetText(), "15");
    EXPECT_EQ(reward->GetComponent<engine::Text>()->GetText(), "Reward in 15 s");
    EXPECT_EQ(scene->FindPath("HouseAdView/TitleText")->GetComponent<engine::Text>()->GetText(), "Fly further");
    // With the 2 frames above, about 5.03 s have passed and 9.97 s are left, shown as 10. The ring
    // should then be at about 0.664, and the tolerance of 0.02, or 0.3 s of the 15, covers the
    // difference from 10/15.
    Frames(5 * 60);
    EXPECT_EQ(countdown->GetComponent<engine::Text>()->GetText(), "10");
    EXPECT_NEAR(scene->FindPath("HouseAdView/CountdownRing")->GetComponent<engine::Image>()->FillAmount(),
                10.0f / 15.0f, 0.02f);
    EXPECT_EQ(host.continues, 0) << "nothing is paid before the end";
}

// In the window the player closes the video: at or after its end it pays once, before it
// it returns to the menu.
TEST_F(AdManagerTest, ThePlayersCloseDecides) {
    {
        // With false, the service does not dismiss the video at its end but waits for the close
        // button.
        HouseAdService& house = House(false);
        manager->ShowRewardedVideo();
        // That is 960 frames, one second past the end, so the video is complete and only the
        // player's press is still missing.
        Frames(VIDEO_FRAMES + 60);
        EXPECT_EQ(host.continues, 0) << "the run goes on only once the player sees it";
        ASSERT_NE(house.ShowingView(), nullptr);
        EXPECT_TRUE(scene->FindPath("HouseAdView/CloseIcon")->ActiveInHierarchy());
        // The press itself pays out, before another frame runs; the panel is only gone after the
        // next one.
        ASSERT_TRUE(CloseButton() && CloseButton()->Press());
        EXPECT_EQ(host.continues, 1);
        EXPECT_EQ(host.returns, 0);
        EXPECT_TRUE(MusicPlaying());
        Frames(1);
        EXPECT_EQ(scene->FindPath("HouseAdView"), nullptr);
    }
    host = {};
    House(false);
    manager->ShowRewardedVideo();
    // Three of the fifteen seconds, so this press comes well before the end and counts as giving
    // up.
    Frames(3 * 60);
    ASSERT_TRUE(CloseButton() && CloseButton()->Press());
    EXPECT_EQ(host.continues, 0);
    EXPECT_EQ(host.returns, 1);
    EXPECT_EQ(store.GetInt("IsRewardedComplete"), 0);
}

// A 1 left by a launch killed between a completion and its dismissal must not pay for the
// next video the player closes early.
TEST_F(AdManagerTest, AStaleCompletionFlagPaysForNothing) {
    // Overrides the 0 written in SetUp. Had the flag survived the show, the early close below
    // would be taken for a completed video.
    store.SetInt("IsRewardedComplete", 1);
    House(true, true, HouseAdOutcome::Close);
    manager->ShowRewardedVideo();
    // No frame has run yet, so the clearing must be part of showing, not of the dismissal.
    EXPECT_EQ(store.GetInt("IsRewardedComplete"), 0) << "cleared as the video starts showing";
    Frames(3);
    EXPECT_EQ(host.continues, 0);
    EXPECT_EQ(host.returns, 1);
}

TEST_F(AdManagerTest, WithMusicOffADismissalStaysSilent) {
    store.SetFloat("MusicVolume", 0.0f);
    // SetUp started the music, so it is paused by hand; if it plays at the end, the dismissal must
    // have started it.
    sound->Pause();
    House(true);
    manager->ShowRewardedVideo();
    Frames(VIDEO_FRAMES + 5);
    EXPECT_EQ(host.continues, 1);
    EXPECT_FALSE(MusicPlaying());
}

// A key or pad button pressed again while the video plays must not continue the run under
// it (and then again at its end).
TEST_F(AdManagerTest, ASecondShowWhileOneIsOnScreenIsIgnored) {
    House(true);
    manager->ShowRewardedVideo();
    // No video is available for a second showing, and a show without one grants a continue at
    // once. The check for an ad on screen therefore has to come first, or the host would count a
    // continue right here.
    manager->ShowRewardedVideo();
    manager->ShowInterstitial();
    EXPECT_EQ(host.continues + host.returns, 0);
    Frames(VIDEO_FRAMES + 5);
    EXPECT_EQ(host.continues, 1);
    EXPECT_EQ(host.returns, 0);
}

TEST_F(AdManagerTest, AFailureToShowLeavesThePanelToTryAgain) {
    House(true, true, HouseAdOutcome::Fail);
    manager->ShowRewardedVideo();
    EXPECT_EQ(host.continues + host.returns, 0);
    EXPECT_FALSE(MusicPlaying()) << "paused until a dismissal or the next state";
    // The second attempt finds no video ready and takes the same path as having no fill, so the
    // player gets the continue without watching.
    manager->ShowRewardedVideo();  // the failed video is spent: no wait for another
    EXPECT_EQ(host.continues, 1);
}

TEST_F(AdManagerTest, AVideoArrivingAfterNoFillIsReadyForTheNextContinue) {
    HouseAdService& house = House(true, false);
    EXPECT_FALSE(house.IsRewardedVideoReady());
    const size_t mark = Mark();
    // The service reports the video as soon as it becomes available; the manager does not need to
    // ask for a load again.
    house.SetVideoAvailable(true);
    EXPECT_EQ(AdLines(mark), (std::vector<std::string>{"OnVideoReady: HouseAds with ecpm: 0"}));
    manager->ShowRewardedVideo();
    EXPECT_NE(house.ShowingView(), nullptr);
}

TEST_F(AdManagerTest, TheNoneProviderGrantsEveryContinueAtOnce) {
    Make(none);
    const size_t mark = Mark();
    manager->ShowRewardedVideo();
    manager->ShowRewardedVideo();
    EXPECT_EQ(host.continues, 2);
    // The third line after the mark: the first call logs its show, then a load, then this failure.
    // The continue is granted although no ad can ever come from this provider.
    EXPECT_EQ(AdLines(mark)[2], "OnVideoFail called and reason is: no advertisement provider");
    // Without an interstitial the return to the menu must still happen, or the player would be
    // stuck on the panel.
    manager->ShowInterstitial();
    EXPECT_EQ(host.returns, 1);
    EXPECT_TRUE(MusicPlaying());
}

TEST_F(AdManagerTest, InterstitialAndBannerWorkOnTheHouseProvider) {
    HouseAdService& house = House(true);
    manager->ShowInterstitial();
    EXPECT_FALSE(MusicPlaying());
    ASSERT_NE(house.ShowingView(), nullptr);
    // Gives the interstitial 305 frames, about 5.08 s, to end and dismiss itself without a press.
    Frames(5 * 60 + 5);
    EXPECT_EQ(host.returns, 1);
    EXPECT_TRUE(MusicPlaying());
    // Reads the log from the start of capture, load lines included, so the expected lines are
    // searched for and not compared as a whole.
    std::vector<std::string> lines = AdLines();
    for (const char* expected : {"Show Interstitial", "OnInterstitialShow", "OnInterstitialDismiss"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    int interstitialEvents = 0;
    for (const auto& e : outbox.SinceLaunch())
        if (e.Name == "ad" && e.Params.value("adType", "") == "interstitial") {
            ++interstitialEvents;
            EXPECT_EQ(e.Params.value("adSdkName", ""), "AdSDK");
        }
    EXPECT_EQ(interstitialEvents, 1);

    manager->LoadBanner();
    ASSERT_NE(house.BannerView(), nullptr);
    engine::SceneObject* bannerButton = scene->FindPath("HouseBannerView/BannerButton");
    ASSERT_NE(bannerButton, nullptr);
    // Marked after the banner has loaded, so that the click line stands alone.
    const size_t mark = Mark();
    bannerButton->GetComponent<engine::Button>()->Press();
    EXPECT_EQ(AdLines(mark), (std::vector<std::string>{"OnBannerClick: HouseAds"}));
    manager->HideBanner();
    // The hidden banner's object is gone from the scene after this frame.
    Frames(1);
    EXPECT_EQ(scene->FindPath("HouseBannerView"), nullptr);
}

TEST_F(AdManagerTest, APanelTakenDownByOthersLeavesTheManagerUsable) {
    HouseAdService& house = House(true);
    manager->ShowRewardedVideo();
    Frames(1);
    // The panel is destroyed from outside, past the service and the manager. The service must
    // notice and stop counting it as showing, or later requests would be ignored as if an ad were
    // still on screen.
    scene->Destroy(scene->FindPath("HouseAdView"));
    Frames(1);
    EXPECT_FALSE(house.IsShowing());
    // A panel lost this way is neither a completion nor an early close, so the host hears nothing.
    EXPECT_EQ(host.continues + host.returns, 0);
    manager->ShowRewardedVideo();  // the spent video is gone: continues at once
    EXPECT_EQ(host.continues, 1);
}

// The callbacks no house video raises by itself still log their lines and do what the table
// says (reload after a status change, show a ready banner).
TEST_F(AdManagerTest, EveryOtherCallbackLogsItsLine) {
    HouseAdService& house = House(true);
    // All cases run in order on one manager, so they build on each other: the banner loaded in the
    // last but one is what the final case hides, and the check after the loop relies on that.
    const struct {
        std::function<void(AdManager&)> call;
        std::vector<std::string> lines;
    } CASES[] = {
        {[](AdManager& m) { m.OnBannerFail("timeout"); }, {"OnBannerFail: timeout"}},
        {[](AdManager& m) { m.OnInterstitialFail("no fill"); }, {"OnInterstitialFail: no fill"}},
        {[](AdManager& m) { m.OnInterstitialFailToShow(); }, {"OnInterstitialFailToShow"}},
        {[](AdManager& m) { m.OnInterstitialClick("HouseAds"); }, {"OnInterstitialClick: HouseAds"}},
        {[](AdManager& m) { m.OnVideoClick("HouseAds"); }, {"OnVideoClick: HouseAds"}},
        {[](AdManager& m) { m.OnInterstitialStatusChange(3); },
         {"OnInterstitialStatusChange: 3", "Load Interstitial", "OnInterstitialReady: HouseAds with ecpm: 0"}},
        {[](AdManager& m) { m.OnVideoStatusChange(-1); },
         {"OnVideoStatusChange: -1", "Load RewardedVideo", "OnVideoReady: HouseAds with ecpm: 0"}},
        {[](AdManager& m) { m.OnVideoReady("Other", 1.25); }, {"OnVideoReady: Other with ecpm: 1.25"}},
        {[](AdManager& m) { m.LoadBanner(); },
         {"Load Banner", "OnBannerReady: HouseAds with ecpm: 0"}},
        {[](AdManager& m) { m.HideBanner(); }, {"Hide Banner"}},
    };
    for (const auto& c : CASES) {
        const size_t mark = Mark();
        c.call(*manager);
        EXPECT_EQ(AdLines(mark), c.lines);
    }
    // Fail and click callbacks called outside a showing must not move the run on or back to the
    // menu.
    EXPECT_EQ(host.continues + host.returns, 0);
    EXPECT_EQ(house.BannerView(), nullptr) << "hidden again";
}

// Uses no fixture, so it has to set the resource root and register the game types before it can
// load anything.
TEST(HouseAdDataTest, TheShippedAdsAreWhole) {
    engine::Log::SetQuiet(true);
    engine::Resources::SetRoot(TOVI_DEFAULT_ASSETS_DIR);
    ToviRunner::RegisterGameTypes();
    std::string error;
    auto data = engine::Resources::Load<HouseAdData>(HouseAdData::PATH, &error);
    ASSERT_TRUE(data) << error;
    auto settings = engine::Resources::Load<AdSettings>(AdSettings::PATH, &error);
    ASSERT_TRUE(settings) << error;
    auto doc = engine::Resources::LoadDocument("GameResources/UI/Sprites", &error);
    ASSERT_TRUE(doc) << error;
    engine::SpriteCatalogue sprites;
    ASSERT_TRUE(engine::SpriteCatalogue::Read(*doc, sprites, &error)) << error;
    EXPECT_GE(data->Creatives.size(), 2u) << "a player sees more than one";
    // A creative refers to its sprite by name, so a misspelt or removed one would only show up on
    // screen; here the failing name is printed.
    for (const HouseAdCreative& creative : data->Creatives) EXPECT_TRUE(sprites.Find(creative.Sprite)) << creative.Sprite;
    EXPECT_TRUE(sprites.Find("countdown_ring"));
    // The first text is one digit short in its last group, and the second has an underscore where
    // the first hyphen belongs. They show that both length and separators are checked before the
    // same function is used on the shipped zone id.
    EXPECT_FALSE(IsUuid("6f1c2a7e-4b9d-4e3a-9c51-2d8e7f0a1b3"));
    EXPECT_FALSE(IsUuid("6f1c2a7e_4b9d-4e3a-9c51-2d8e7f0a1b34"));
    EXPECT_TRUE(IsUuid(settings->Config.IosRewardedVideoZoneId));
    engine::Log::SetQuiet(false);
}
