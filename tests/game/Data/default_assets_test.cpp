/*
 * Checks the shipped boost and power-up assets, both their balance and the messages their readers
 * give for bad data. Each test loads the real JSON file and passes it to the reader. The balance
 * tests then check prices and levels, seed a player's starting record from the asset and send it
 * through JSON and back. The error test damages a fresh copy in one place and expects the reader
 * to refuse it and name that place.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "game/Data/boosts_data.h"
#include "game/Data/power_up_data.h"

namespace ToviRunner::Data {
namespace {

using Json = nlohmann::ordered_json;

// Uses EXPECT because ASSERT cannot leave a function that returns a value. Parsing is told not to
// throw, so a missing or malformed file gives a discarded value, which the caller's reader then
// has to refuse.
Json LoadShippedAsset(const std::string& name) {
    const std::string path =
        std::string(TOVI_DEFAULT_ASSETS_DIR) + "/GameResources/Datas/" + name + ".json";
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    return Json::parse(in, nullptr, false);
}

TEST(DefaultAssetsTest, ShippedBoostsGiveEveryKindAPriceAndSelectOne) {
    DefaultBoostsData asset;
    std::string error;
    ASSERT_TRUE(DefaultBoostsDataFromJson(LoadShippedAsset("DefaultBoostsData"), asset, &error))
        << error;

    int selected = 0;
    for (const BoostsData& boost : asset.BoostsDataArray) {
        SCOPED_TRACE(BoostTypeName(boost.BoostType));
        EXPECT_EQ(boost.BoostAmount, 0);
        EXPECT_GT(boost.BoostPrice, 0);
        EXPECT_LE(boost.BoostPrice, 300) << "a boost should cost about one run's gold";
        // Adds a bool as 0 or 1, so the total of 1 checked below means exactly one boost starts
        // selected.
        selected += boost.IsSelect;
    }
    EXPECT_EQ(selected, 1);

    const CurrentBoostsData seeded = SeedCurrentBoostsData(asset);
    EXPECT_EQ(seeded.BoostsDataArray, asset.BoostsDataArray);
    CurrentBoostsData stored;
    ASSERT_TRUE(FromJson(ToJson(seeded), stored, &error)) << error;
    EXPECT_EQ(stored, seeded);
}

TEST(DefaultAssetsTest, ShippedPowerUpsClimbARealLadder) {
    DefaultPowerUpData asset;
    std::string error;
    ASSERT_TRUE(DefaultPowerUpDataFromJson(LoadShippedAsset("DefaultPowerUpData"), asset, &error))
        << error;

    for (const PowerUpData& powerUp : asset.PowerUpDatas) {
        SCOPED_TRACE(PowerUpTypeName(powerUp.PowerUpType));
        EXPECT_EQ(powerUp.CurrentLevel, 0);
        // An ASSERT, since the lines below index LevelInfo up to MaxLevel. The list holds MaxLevel
        // + 1 entries, as level 0 is the free starting state: MaxLevel 5 needs entries 0 to 5.
        ASSERT_GE(powerUp.MaxLevel, 5);
        const std::vector<PowerUpLevelInfoData>& levels = powerUp.LevelInfo;
        EXPECT_EQ(levels[0].Price, 0);
        EXPECT_NEAR(levels[0].Seconds, 10.0f, 1.0f);
        EXPECT_LE(levels[1].Price, 150)
            << "the first upgrade should be in reach after a run or two";
        EXPECT_EQ(levels[static_cast<size_t>(powerUp.MaxLevel)].LevelBarFillAmount, 1.0f);
        // Starts at 1 so that each level has one below it to compare with. The comparisons are
        // strict: two levels with equal price, seconds or bar fill fail.
        for (size_t level = 1; level <= static_cast<size_t>(powerUp.MaxLevel); ++level) {
            EXPECT_GT(levels[level].Price, levels[level - 1].Price) << "level " << level;
            EXPECT_GT(levels[level].Seconds, levels[level - 1].Seconds) << "level " << level;
            EXPECT_GT(levels[level].LevelBarFillAmount, levels[level - 1].LevelBarFillAmount)
                << "level " << level;
        }
    }

    const CurrentPowerUpData seeded = SeedCurrentPowerUpData(asset);
    EXPECT_EQ(seeded.CurrentPowerUpDatas, asset.PowerUpDatas);
    CurrentPowerUpData stored;
    ASSERT_TRUE(FromJson(ToJson(seeded), stored, &error)) << error;
    EXPECT_EQ(stored, seeded);
}

// Break edits a valid asset in place, and Problem is the text the reader's error must then
// contain.
struct BadAsset {
    const char* Name;
    std::function<void(Json&)> Break;
    std::string Problem;  // expected in the error
};

TEST(DefaultAssetsTest, AssetReadersNameWhatIsWrong) {
    // Each case breaks one thing, so the error can only be about that. In the short ladder,
    // erasing index 5 leaves levels 0 to 4: five entries where MaxLevel 5 needs six.
    const std::vector<BadAsset> powerUpCases = {
        {"other type", [](Json& json) { json["type"] = "DefaultBoostsData"; },
         R"(type: expected "DefaultPowerUpData", found "DefaultBoostsData")"},
        {"a power-up left out", [](Json& json) { json["PowerUpDatas"].erase(3); },
         "PowerUpDatas: no entry for DoublePoints"},
        {"a ladder cut short", [](Json& json) { json["PowerUpDatas"][1]["LevelInfo"].erase(5); },
         "PowerUpDatas[1].LevelInfo: 5 levels for MaxLevel 5"},
        {"a bar overfilled",
         [](Json& json) { json["PowerUpDatas"][0]["LevelInfo"][5]["LevelBarFillAmount"] = 1.25; },
         "PowerUpDatas[0].LevelInfo[5].LevelBarFillAmount: 1.25 is outside 0.0..1.0"},
    };
    for (const BadAsset& bad : powerUpCases) {
        SCOPED_TRACE(bad.Name);
        // Loaded again for each case, so one case's damage does not carry over to the next.
        Json json = LoadShippedAsset("DefaultPowerUpData");
        bad.Break(json);
        DefaultPowerUpData out;
        std::string error;
        EXPECT_FALSE(DefaultPowerUpDataFromJson(json, out, &error));
        EXPECT_NE(error.find(bad.Problem), std::string::npos) << "error: " << error;
    }

    Json boosts = LoadShippedAsset("DefaultBoostsData");
    boosts["BoostsDataArray"].erase(4);
    DefaultBoostsData out;
    std::string error;
    EXPECT_FALSE(DefaultBoostsDataFromJson(boosts, out, &error));
    EXPECT_EQ(error, "BoostsDataArray: no entry for Tramboline");
}

}  // namespace
}  // namespace ToviRunner::Data
