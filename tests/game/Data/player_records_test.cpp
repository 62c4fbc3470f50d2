/*
 * Checks how player records are written to and read from the key-value store as JSON text. Good
 * records must come back equal, and changing one entry must leave the others as they were. Bad
 * stored values must make the read fail, empty its output, log the key and leave the store
 * untouched. Records that could not be read back must be refused on writing. The fixture gives
 * each test an in-memory store and captures the log, which the checks for errors depend on.
 */
#include "game/Data/player_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine/core/log.h"

namespace ToviRunner::Data {
namespace {

class PlayerRecordsTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(_store.Open(":memory:", &error)) << error;
        engine::Log::SetQuiet(true);
        engine::Log::StartCapture();
    }
    // Capture and quiet mode belong to the log as a whole, not to this fixture, so they are undone
    // here to keep them out of other tests.
    void TearDown() override {
        engine::Log::StopCapture();
        engine::Log::SetQuiet(false);
    }

    // Looks at the captured lines without ending the capture. rfind with position 0 matches only
    // at the start of the line, so a line that mentions ERROR further on does not count.
    bool LoggedErrorMentioning(const std::string& text) const {
        for (const std::string& line : engine::Log::Captured())
            if (line.rfind("ERROR", 0) == 0 && line.find(text) != std::string::npos) return true;
        return false;
    }

    engine::PlayerStore _store;
};

// Four power-ups with short ladders, one of them already upgraded.
CurrentPowerUpData FourPowerUps() {
    // Each ladder has MaxLevel 2 and three entries, levels 0 to 2. Shoes, at index 1, starts at
    // level 1; tests rely on this order when they index the list.
    CurrentPowerUpData record;
    for (PowerUpType type :
         {PowerUpType::Wings, PowerUpType::Shoes, PowerUpType::Magnet, PowerUpType::DoublePoints})
        record.CurrentPowerUpDatas.push_back(
            {type,
             type == PowerUpType::Shoes ? 1 : 0,
             2,
             {{0, 10.0f, 0.0f}, {100, 12.5f, 0.5f}, {200, 15.0f, 1.0f}}});
    return record;
}

TEST_F(PlayerRecordsTest, UpgradingOnePowerUpAndWritingBackLeavesTheOthersUnchanged) {
    ASSERT_TRUE(WriteCurrentPowerUpData(_store, FourPowerUps()));

    CurrentPowerUpData record;
    ASSERT_TRUE(ReadCurrentPowerUpData(_store, record));
    for (PowerUpData& entry : record.CurrentPowerUpDatas)
        if (entry.PowerUpType == PowerUpType::Magnet) ++entry.CurrentLevel;
    ASSERT_TRUE(WriteCurrentPowerUpData(_store, record));

    CurrentPowerUpData expected = FourPowerUps();
    // Index 2 is Magnet, the entry raised above from 0 to 1. Comparing whole records also shows
    // that Shoes kept its level 1.
    expected.CurrentPowerUpDatas[2].CurrentLevel = 1;
    CurrentPowerUpData reread;
    ASSERT_TRUE(ReadCurrentPowerUpData(_store, reread));
    EXPECT_EQ(reread, expected);
    // Compares the stored text itself, so the format in the store is checked as well as what the
    // reader makes of it.
    EXPECT_EQ(_store.GetString(POWER_UP_UPGRADE_DATAS_KEY), ToJson(expected));
}

TEST_F(PlayerRecordsTest, BoostsRecordRoundTripsThroughTheStore) {
    const CurrentBoostsData record{
        {{BoostType::Wings, 0, 150, false}, {BoostType::Magnet, 2, 100, true}}};
    ASSERT_TRUE(WriteCurrentBoostsData(_store, record));
    CurrentBoostsData back;
    ASSERT_TRUE(ReadCurrentBoostsData(_store, back));
    EXPECT_EQ(back, record);
}

struct BadStoredRecord {
    std::string Key;
    std::optional<engine::StoreValue> Stored;  // nothing: the key is missing
    // Reads the record; true when the read failed and left its output empty.
    std::function<bool(const engine::PlayerStore&)> FailsCleanly;
};

TEST_F(PlayerRecordsTest, BadStoredRecordLogsItsKeyAndLeavesTheStoredValueAlone) {
    // The output starts filled, so finding it empty shows that the failed read cleared it and did
    // not just leave it alone.
    auto readBoosts = [](const engine::PlayerStore& store) {
        CurrentBoostsData out{{{BoostType::Shoes, 1, 1, true}}};
        return !ReadCurrentBoostsData(store, out) && out == CurrentBoostsData{};
    };
    auto readPowerUps = [](const engine::PlayerStore& store) {
        CurrentPowerUpData out = FourPowerUps();
        return !ReadCurrentPowerUpData(store, out) && out == CurrentPowerUpData{};
    };
    // Among the cases are JSON cut off midway, an integer where text belongs, a missing key, and a
    // well-formed record that breaks the rules with CurrentLevel 3 above MaxLevel 1.
    const std::vector<BadStoredRecord> cases = {
        {"BoostsDatas", std::string(R"({"BoostsDataArray":[{"BoostType":0,)"), readBoosts},
        {"BoostsDatas", engine::StoreValue(5), readBoosts},
        {"BoostsDatas", std::nullopt, readBoosts},
        {"PowerUpUpgradeDatas",
         std::string(
             R"({"CurrentPowerUpDatas":[{"PowerUpType":0,"CurrentLevel":3,"MaxLevel":1,"LevelInfo":[]}]})"),
         readPowerUps},
        {"PowerUpUpgradeDatas", std::string(), readPowerUps},
    };
    for (const BadStoredRecord& bad : cases) {
        SCOPED_TRACE(bad.Key + " = " + testing::PrintToString(bad.Stored));
        // A new store for each case; with a shared one, the missing-key case would find the value
        // left by the case before it.
        engine::PlayerStore store;
        ASSERT_TRUE(store.Open(":memory:", nullptr));
        if (bad.Stored) {
            ASSERT_TRUE(std::holds_alternative<std::string>(*bad.Stored)
                            ? store.SetString(bad.Key, std::get<std::string>(*bad.Stored))
                            : store.SetInt(bad.Key, std::get<int32_t>(*bad.Stored)));
        }
        // Taken after the bad value is stored, so the comparison at the end shows that reading
        // neither repaired nor removed it.
        const std::vector<engine::StoreEntry> before = store.Entries();
        engine::Log::StartCapture();

        EXPECT_TRUE(bad.FailsCleanly(store));
        EXPECT_TRUE(LoggedErrorMentioning("\"" + bad.Key + "\""));
        EXPECT_EQ(store.Entries(), before);
    }
}

TEST_F(PlayerRecordsTest, RecordThatWouldNotReadBackIsNotWritten) {
    ASSERT_TRUE(WriteCurrentPowerUpData(_store, FourPowerUps()));
    const std::string stored = _store.GetString(POWER_UP_UPGRADE_DATAS_KEY);

    CurrentPowerUpData pastTheTop = FourPowerUps();
    // Level 3 is one past the top of a ladder with MaxLevel 2.
    pastTheTop.CurrentPowerUpDatas[1].CurrentLevel = 3;
    CurrentPowerUpData endless = FourPowerUps();
    // JSON has no way to write infinity, so this record would be lost on the way back even though
    // its levels are in order.
    endless.CurrentPowerUpDatas[0].LevelInfo[2].Seconds = std::numeric_limits<float>::infinity();
    for (const CurrentPowerUpData& broken : {pastTheTop, endless}) {
        engine::Log::StartCapture();
        EXPECT_FALSE(WriteCurrentPowerUpData(_store, broken));
        EXPECT_TRUE(LoggedErrorMentioning("\"PowerUpUpgradeDatas\""));
        // The good record written at the start must still be there after each refusal, so a failed
        // write costs the player nothing.
        EXPECT_EQ(_store.GetString(POWER_UP_UPGRADE_DATAS_KEY), stored);
    }
}

}  // namespace
}  // namespace ToviRunner::Data
