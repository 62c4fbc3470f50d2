/*
 * Runs the analytics and attribution components against an outbox held in memory and compares what
 * they recorded with the expected events. The fixture installs its own outbox as the shared one,
 * then puts both components on one scene object; a test calls the reporting methods and reads the
 * result back through Events(). The outbox is a member of the fixture, so it must stay installed
 * while the components live and be uninstalled before the fixture goes. The last test needs no
 * scene: it feeds altered JSON to the settings reader and checks which member the error names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../game_fixture.h"
#include "game/Managers/analytics_settings.h"
#include "game/Managers/attribution_tracker.h"
#include "game/Managers/event_outbox.h"
#include "game/Managers/ga_event_manager.h"

using Json = nlohmann::ordered_json;
using Managers::AttributionEvent;
using Managers::AttributionTracker;
using Managers::GaEventManager;

class AnalyticsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The outbox goes in before the components are added, so anything they report while
        // starting is recorded here too.
        Managers::Outbox::Install(&outbox);
        managers = scene->CreateObject("Managers");
        managers->AddComponent<GaEventManager>();
        managers->AddComponent<AttributionTracker>();
    }
    void TearDown() override {
        // The components go while the outbox is still installed. The shared pointer is cleared
        // last, since it would otherwise outlive the fixture member it points at.
        scene->DestroyImmediate(managers);
        GameFixture::TearDown();
        Managers::Outbox::Install(nullptr);
    }
    // This launch's events as {"service","name","params"}, without their moments.
    std::vector<Json> Events() {
        std::vector<Json> out;
        for (const std::string& line : outbox.SinceLaunchJsonLines()) {
            Json json = Json::parse(line);
            // The moment differs from run to run; without it, whole events can be compared by
            // equality. ordered_json also compares the order of the members, so expected events
            // must list their keys in the order in which they are recorded.
            json.erase("at");
            out.push_back(json);
        }
        return out;
    }
    static Json Event(const char* service, const char* name, Json params) {
        // A braced list made of pairs that start with a string becomes a JSON object, so
        // {{"Level", 1}} passed as params is {"Level":1}.
        return Json{{"service", service}, {"name", name}, {"params", std::move(params)}};
    }

    Managers::EventOutbox outbox;
    engine::SceneObject* managers = nullptr;
};

TEST_F(AnalyticsTest, EveryReportGoesToTheOutboxWithItsParameters) {
    GaEventManager* ga = GaEventManager::Instance();
    ASSERT_NE(ga, nullptr);
    ga->SendLevelStartEvent();
    ga->SendLevelFailEvent();
    ga->SendInterstitialEvent();
    ga->SendRewardedEvent();
    ga->SendPowerUpEvent("Magnet Boost");
    ga->SendRateEvent(2);
    ga->SendPostRateEvent(true);
    ga->SendPostRateEvent(false);
    // Eight calls give ten events: a level start and a level fail each go to analytics first and
    // then to social. Comparing the whole list also catches an extra, missing or reordered event.
    const std::vector<Json> expected = {
        Event("analytics", "progression", {{"status", "start"}, {"progression", "Level Start"}}),
        Event("social", "LevelStart", {{"Level", 1}}),
        Event("analytics", "progression", {{"status", "fail"}, {"progression", "Level Fail"}}),
        Event("social", "LevelFail", {{"Level", 1}}),
        Event("analytics", "ad",
              {{"action", "show"}, {"adType", "interstitial"}, {"adSdkName", "AdSDK"}, {"placement", "adPlacement"}}),
        Event("analytics", "ad",
              {{"action", "show"}, {"adType", "rewardedVideo"}, {"adSdkName", "adSDK"}, {"placement", "adPlacement"}}),
        Event("analytics", "design", {{"eventId", "Magnet Boost"}}),
        Event("analytics", "design", {{"eventId", "rateUs:ingame:2"}}),
        Event("analytics", "design", {{"eventId", "rateUs:store:yes"}}),
        Event("analytics", "design", {{"eventId", "rateUs:store:no"}}),
    };
    EXPECT_EQ(Events(), expected);
}

TEST_F(AnalyticsTest, AttributionEventsCarryTheirOwnTokenFromTheSettings) {
    auto settings = engine::Resources::Load<Managers::AnalyticsSettings>(Managers::AnalyticsSettings::PATH);
    ASSERT_TRUE(settings);
    // The casts rely on the enumerators running from 0 to ATTRIBUTION_EVENT_COUNT - 1 without
    // gaps.
    for (int32_t i = 0; i < Managers::ATTRIBUTION_EVENT_COUNT; ++i)
        AttributionTracker::Track(static_cast<AttributionEvent>(i));
    const std::vector<Json> events = Events();
    ASSERT_EQ(events.size(), static_cast<size_t>(Managers::ATTRIBUTION_EVENT_COUNT));
    std::set<std::string> tokens;
    for (int32_t i = 0; i < Managers::ATTRIBUTION_EVENT_COUNT; ++i) {
        const auto event = static_cast<AttributionEvent>(i);
        EXPECT_EQ(events[static_cast<size_t>(i)],
                  Event("attribution", Managers::AttributionEventName(event), {{"token", settings->TokenOf(event)}}));
        tokens.insert(settings->TokenOf(event));
    }
    // The set folds equal tokens into one, so a full count means that no two events share a token.
    EXPECT_EQ(tokens.size(), static_cast<size_t>(Managers::ATTRIBUTION_EVENT_COUNT));
    // The loop takes its expected names from AttributionEventName itself, so one name is pinned
    // here as a literal.
    EXPECT_EQ(Events()[1]["name"], "RunStart");
}

TEST_F(AnalyticsTest, ASecondManagerGoesButStartsTheAnalyticsAgain) {
    GaEventManager* first = GaEventManager::Instance();
    // The count is asked of the class, not of an instance, and may include starts from earlier
    // tests, so only the difference is checked.
    const int32_t starts = GaEventManager::AnalyticsStarts();
    engine::SceneObject* later = scene->CreateObject("LaterScene");
    later->AddComponent<GaEventManager>();
    later->AddComponent<AttributionTracker>();
    // The duplicate's whole object is gone after one frame, not just its component.
    Frames(1);
    EXPECT_EQ(scene->FindPath("LaterScene"), nullptr);
    EXPECT_EQ(GaEventManager::Instance(), first);
    EXPECT_EQ(GaEventManager::AnalyticsStarts(), starts + 1);
    AttributionTracker::Track(AttributionEvent::AppQuit);
    EXPECT_EQ(Events().size(), 1u) << "one tracker reports, once";
}

TEST_F(AnalyticsTest, WithoutATrackerAnAttributionEventIsDropped) {
    scene->DestroyImmediate(managers);
    // TearDown destroys whatever managers points at, so it needs a live object again.
    managers = scene->CreateObject("Empty");
    AttributionTracker::Track(AttributionEvent::RunStart);
    EXPECT_TRUE(Events().empty());
}

TEST(AnalyticsSettingsTest, BadKeysAndTokensAreRefusedByName) {
    const Json good = Json::parse(R"({"type": "AnalyticsSettings",
        "GameKey": "4d085337528c954dc422f67c92d1399e", "SecretKey": "b3aa2df08265643de4f253b29736f84bdd078163",
        "AttributionAppToken": "k7q2m9x4w1zd",
        "AttributionTokens": {"AppQuit": "q8d3ka", "RunStart": "r5n1tx", "RunContinued": "c2w7vp",
          "ReturnToMenu": "m4h9zb", "WingsUpgraded": "w6g2ue", "ShoesUpgraded": "s3j8fy",
          "MagnetUpgraded": "n7c5lq", "DoublePointsUpgraded": "d1p6oa"}})");
    Managers::AnalyticsSettings settings;
    std::string error;
    ASSERT_TRUE(Managers::AnalyticsSettingsFromJson(good, settings, &error)) << error;
    EXPECT_EQ(settings.TokenOf(AttributionEvent::ReturnToMenu), "m4h9zb");
    const struct {
        const char* pointer;
        Json value;
        const char* names;
    } CASES[] = {
        {"/AttributionTokens/RunStart", "q8d3ka", "AttributionTokens.RunStart"},
        {"/AttributionTokens/AppQuit", "Q8D3KA", "AttributionTokens.AppQuit"},
        {"/AttributionTokens/AppQuit", "q8d3k", "AttributionTokens.AppQuit"},
        {"/GameKey", "not hex at all, not thirty-two", "GameKey"},
        {"/type", "AdSettings", "type"},
    };
    for (const auto& c : CASES) {
        Json bad = good;
        bad[Json::json_pointer(c.pointer)] = c.value;
        EXPECT_FALSE(Managers::AnalyticsSettingsFromJson(bad, settings, &error)) << c.pointer;
        // rfind with position 0 matches only at the start, so the message must begin with the
        // member's name.
        EXPECT_EQ(error.rfind(c.names, 0), 0u) << error;
    }
    Json missing = good;
    missing["AttributionTokens"].erase("MagnetUpgraded");
    EXPECT_FALSE(Managers::AnalyticsSettingsFromJson(missing, settings, &error));
    EXPECT_NE(error.find("MagnetUpgraded"), std::string::npos) << error;
}
