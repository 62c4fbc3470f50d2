/*
 * Pins the JSON text form of the boosts and power-up records in both directions. Exact strings fix
 * what ToJson writes, a large set of floats goes out through ToJson and back through FromJson, and
 * tables of damaged texts fix what FromJson refuses and how it words the error. The damaged texts
 * are mostly made by swapping one fragment of a valid fixture, so each refusal can be traced to a
 * single change.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "game/Data/boosts_data.h"
#include "game/Data/power_up_data.h"

namespace ToviRunner::Data {
namespace {

TEST(RecordsJsonTest, BoostsRecordIsWrittenInMemberOrderWithTypesAsIntegers) {
    const CurrentBoostsData record{{
        {BoostType::Tramboline, 2, 50, true},
        {BoostType::Wings, 0, 150, false},
    }};
    // The whole string is compared, so member order, spacing and number form are all part of the
    // contract. Tramboline must come out as 4 and Wings as 0; renumbering the enum would break
    // this text and any stored record like it.
    EXPECT_EQ(
        ToJson(record),
        R"({"BoostsDataArray":[{"BoostType":4,"BoostAmount":2,"BoostPrice":50,"IsSelect":true},)"
        R"({"BoostType":0,"BoostAmount":0,"BoostPrice":150,"IsSelect":false}]})");
    // An empty record still writes its array member, because the parser refuses {} for lacking it.
    EXPECT_EQ(ToJson(CurrentBoostsData{}), R"({"BoostsDataArray":[]})");
}

TEST(RecordsJsonTest, PowerUpRecordIsWrittenInMemberOrderWithTypesAsIntegers) {
    const CurrentPowerUpData record{{
        {PowerUpType::Magnet, 1, 1, {{0, 10.0f, 0.2f}, {75, 12.5f, 1.0f}}},
        {PowerUpType::Wings, 0, 0, {{0, 10.0f, 0.0f}}},
    }};
    // The float 0.2f must be written as 0.2, not as its widened double value 0.200000003, and
    // whole values keep their ".0".
    EXPECT_EQ(
        ToJson(record),
        R"({"CurrentPowerUpDatas":[{"PowerUpType":2,"CurrentLevel":1,"MaxLevel":1,"LevelInfo":[)"
        R"({"Price":0,"Seconds":10.0,"LevelBarFillAmount":0.2},)"
        R"({"Price":75,"Seconds":12.5,"LevelBarFillAmount":1.0}]},)"
        R"({"PowerUpType":0,"CurrentLevel":0,"MaxLevel":0,"LevelInfo":[)"
        R"({"Price":0,"Seconds":10.0,"LevelBarFillAmount":0.0}]}]})");
    EXPECT_EQ(ToJson(CurrentPowerUpData{}), R"({"CurrentPowerUpDatas":[]})");
}

// Floats go through text; any float a record can hold must come back bit for bit.
TEST(RecordsJsonTest, EveryFloatSurvivesARoundTrip) {
    // The edge values come first: two fractions with no exact binary form, the smallest denormal,
    // the smallest normal and the largest finite float.
    std::vector<float> seconds = {0.1f, 1.0f / 3.0f, std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::min(),
                                  std::numeric_limits<float>::max()};
    // The fixed seed gives the same bit patterns on each run, so a failing level can be
    // reproduced.
    std::mt19937 random(7);
    while (seconds.size() < 5000) {
        // Random bits spread the values over the whole exponent range, which a uniform
        // distribution would not. The mask clears the sign bit, so no negative value is made.
        const float value = std::bit_cast<float>(static_cast<uint32_t>(random()) & 0x7FFFFFFFu);
        // Patterns with all exponent bits set are infinity or NaN. They are skipped, and the loop
        // runs until 5000 finite values are collected.
        if (std::isfinite(value)) seconds.push_back(value);
    }
    // The fill amount needs its own range, since the parser refuses one outside 0.0..1.0.
    std::uniform_real_distribution<float> fill(0.0f, 1.0f);
    // Levels past MaxLevel are allowed, so one entry carries them all.
    CurrentPowerUpData record{{{PowerUpType::Shoes, 0, 0, {}}}};
    for (float second : seconds)
        record.CurrentPowerUpDatas[0].LevelInfo.push_back({0, second, fill(random)});

    CurrentPowerUpData back;
    std::string error;
    ASSERT_TRUE(FromJson(ToJson(record), back, &error)) << error;
    // The sizes are asserted before anything is indexed, so a short result fails here and not by
    // reading past the end.
    ASSERT_EQ(back.CurrentPowerUpDatas.size(), 1u);
    const std::vector<PowerUpLevelInfoData>& levels = back.CurrentPowerUpDatas[0].LevelInfo;
    ASSERT_EQ(levels.size(), seconds.size());
    for (size_t i = 0; i < levels.size(); ++i)
        ASSERT_EQ(levels[i], record.CurrentPowerUpDatas[0].LevelInfo[i]) << "level " << i;
}

// Swaps the first occurrence only, so the fragment must be unique in the fixture or come first. If
// it is absent, the failure is recorded and replace then throws std::out_of_range, so a case
// cannot quietly run on an unchanged text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture has no " << from;
    return text.replace(at, from.size(), to);
}

struct BadText {
    std::string Text;
    std::string Problem;  // expected in the error
};

// The two entries differ in type, amount, price and selection, so a fragment such as "BoostType":1
// picks out exactly one place.
const std::string BOOSTS =
    R"({"BoostsDataArray":[{"BoostType":0,"BoostAmount":0,"BoostPrice":150,"IsSelect":true},)"
    R"({"BoostType":1,"BoostAmount":3,"BoostPrice":100,"IsSelect":false}]})";

// MaxLevel 1 goes with two LevelInfo entries, because level 0 has one too.
const std::string POWER_UPS =
    R"({"CurrentPowerUpDatas":[{"PowerUpType":2,"CurrentLevel":0,"MaxLevel":1,"LevelInfo":[)"
    R"({"Price":0,"Seconds":10.0,"LevelBarFillAmount":0.0},)"
    R"({"Price":75,"Seconds":12.5,"LevelBarFillAmount":1.0}]}]})";

// Parses the valid fixture first, so that a refusal below is due to the damage and not to a
// fixture gone stale. Each bad text must then fail, mention its problem somewhere in the error and
// leave an empty record.
template <typename Record>
void ExpectRefused(const std::vector<BadText>& cases, const std::string& fixture) {
    Record fine;
    std::string error;
    ASSERT_TRUE(FromJson(fixture, fine, &error)) << "the fixture itself must parse: " << error;
    for (const BadText& bad : cases) {
        SCOPED_TRACE(bad.Text);
        // Starts from a filled record: the comparison with Record{} then proves that a refusal
        // clears old content, which an empty start could not show.
        Record out = fine;
        error.clear();
        EXPECT_FALSE(FromJson(bad.Text, out, &error));
        EXPECT_NE(error.find(bad.Problem), std::string::npos) << "error: " << error;
        EXPECT_EQ(out, Record{});
    }
}

// The number 3000000000 would fit an unsigned 32-bit integer, so that case pins the signed limit
// of 2147483647. In the last case the second entry becomes type 0 like the first; the error names
// the later entry and points back to the earlier one.
TEST(RecordsJsonTest, BoostsParseErrorsNameTheMemberAndTheProblem) {
    ExpectRefused<CurrentBoostsData>(
        {
            {"", "not valid JSON"},
            {R"({"BoostsDataArray":[)", "not valid JSON"},
            {"[]", "expected an object, found an array"},
            {"{}", R"(missing member "BoostsDataArray")"},
            {R"({"BoostsDataArray":[],"Gold":1})", R"(unexpected member "Gold")"},
            {R"({"BoostsDataArray":{}})", "BoostsDataArray: expected an array, found an object"},
            {Replaced(BOOSTS, R"(,"IsSelect":true)", ""),
             R"(BoostsDataArray[0]: missing member "IsSelect")"},
            {Replaced(BOOSTS, R"("BoostType":0)", R"("BoostType":5)"),
             "BoostsDataArray[0].BoostType: 5 is outside 0..4"},
            {Replaced(BOOSTS, R"("BoostType":0)", R"("BoostType":"Wings")"),
             R"(BoostsDataArray[0].BoostType: expected an integer, found the string "Wings")"},
            {Replaced(BOOSTS, R"("IsSelect":true)", R"("IsSelect":1)"),
             "BoostsDataArray[0].IsSelect: expected true or false, found 1"},
            {Replaced(BOOSTS, R"("BoostAmount":0)", R"("BoostAmount":3000000000)"),
             "BoostsDataArray[0].BoostAmount: 3000000000 does not fit in 32 bits"},
            {Replaced(BOOSTS, R"("BoostPrice":150)", R"("BoostPrice":-1)"),
             "BoostsDataArray[0].BoostPrice: -1 is below 0"},
            {Replaced(BOOSTS, R"("BoostType":1)", R"("BoostType":0)"),
             "BoostsDataArray[1].BoostType: Wings has an entry already, at [0]"},
        },
        BOOSTS);
}

// Several cases break a rule between members: CurrentLevel 2 exceeds MaxLevel 1, and MaxLevel 2
// would need three levels where the fixture has two. The value 1e39 is a valid double but above
// the float limit of about 3.4e38. The last case reopens the closing brackets to append a second
// entry of type 2.
TEST(RecordsJsonTest, PowerUpParseErrorsNameTheMemberAndTheProblem) {
    ExpectRefused<CurrentPowerUpData>(
        {
            {R"({"CurrentPowerUpDatas":null})",
             "CurrentPowerUpDatas: expected an array, found null"},
            {Replaced(POWER_UPS, R"("PowerUpType":2)", R"("PowerUpType":4)"),
             "CurrentPowerUpDatas[0].PowerUpType: 4 is outside 0..3"},
            {Replaced(POWER_UPS, R"("CurrentLevel":0)", R"("CurrentLevel":1.5)"),
             "CurrentPowerUpDatas[0].CurrentLevel: expected an integer, found 1.5"},
            {Replaced(POWER_UPS, R"("CurrentLevel":0)", R"("CurrentLevel":2)"),
             "CurrentPowerUpDatas[0].CurrentLevel: 2 is above MaxLevel 1"},
            {Replaced(POWER_UPS, R"("CurrentLevel":0)", R"("CurrentLevel":-1)"),
             "CurrentPowerUpDatas[0].CurrentLevel: -1 is below 0"},
            {Replaced(POWER_UPS, R"("MaxLevel":1)", R"("MaxLevel":2)"),
             "CurrentPowerUpDatas[0].LevelInfo: 2 levels for MaxLevel 2"},
            {Replaced(POWER_UPS, R"("Seconds":12.5)", R"("Seconds":"12.5")"),
             R"(CurrentPowerUpDatas[0].LevelInfo[1].Seconds: expected a number, found the string "12.5")"},
            {Replaced(POWER_UPS, R"("Seconds":12.5)", R"("Seconds":1e39)"),
             "CurrentPowerUpDatas[0].LevelInfo[1].Seconds: 1e+39 does not fit in a float"},
            {Replaced(POWER_UPS, R"("LevelBarFillAmount":1.0)", R"("LevelBarFillAmount":1.5)"),
             "CurrentPowerUpDatas[0].LevelInfo[1].LevelBarFillAmount: 1.5 is outside 0.0..1.0"},
            {Replaced(POWER_UPS, R"("Price":75,)", ""),
             R"(CurrentPowerUpDatas[0].LevelInfo[1]: missing member "Price")"},
            {Replaced(
                 POWER_UPS, "]}]}",
                 R"(]},{"PowerUpType":2,"CurrentLevel":0,"MaxLevel":0,"LevelInfo":[{"Price":0,"Seconds":1,"LevelBarFillAmount":0}]}]})"),
             "CurrentPowerUpDatas[1].PowerUpType: Magnet has an entry already, at [0]"},
        },
        POWER_UPS);
}

}  // namespace
}  // namespace ToviRunner::Data
