// Fuzz target "records": the readers of the two JSON records kept in the player store
// ("BoostsDatas", "PowerUpUpgradeDatas") and of their authored default assets.
//
// Each input is read as both records, straight from text and from an in-memory player store
// holding it under the record's key, and (when it is JSON at all) as both default assets.
// Beyond not crashing, the readers promise:
// - a refused record comes back empty, with an error;
// - an accepted one keeps its invariants (one entry a type, levels in range, no negative
//   price or duration, fills in 0..1), writes back to text that reads as the same record,
//   and that text is stable (writing the read-back gives the same text);
// - reading from the store agrees with reading the text, and a write of an accepted record
//   reads back unchanged.
#include <array>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/store/player_store.h"
#include "fuzz_support.h"
#include "game/Data/json_fields.h"
#include "game/Data/player_records.h"

namespace {

using namespace ToviRunner::Data;

engine::PlayerStore g_store;

void CheckInvariants(const std::vector<BoostsData>& list, bool everyType) {
    std::array<int, BOOST_TYPE_COUNT> seen{};
    for (const BoostsData& b : list) {
        int type = static_cast<int>(b.BoostType);
        FUZZ_CHECK(type >= 0 && type < BOOST_TYPE_COUNT, "boost type in range");
        FUZZ_CHECK(++seen[static_cast<size_t>(type)] == 1, "one entry a boost type");
        FUZZ_CHECK(b.BoostAmount >= 0 && b.BoostPrice >= 0, "no negative amount or price");
    }
    if (everyType)
        for (int n : seen) FUZZ_CHECK(n == 1, "the asset has every boost type");
}

void CheckInvariants(const std::vector<PowerUpData>& list, bool everyType) {
    std::array<int, POWER_UP_TYPE_COUNT> seen{};
    for (const PowerUpData& p : list) {
        int type = static_cast<int>(p.PowerUpType);
        FUZZ_CHECK(type >= 0 && type < POWER_UP_TYPE_COUNT, "power-up type in range");
        FUZZ_CHECK(++seen[static_cast<size_t>(type)] == 1, "one entry a power-up type");
        FUZZ_CHECK(p.CurrentLevel >= 0 && p.CurrentLevel <= p.MaxLevel, "0 <= CurrentLevel <= MaxLevel");
        FUZZ_CHECK(static_cast<int64_t>(p.LevelInfo.size()) >= static_cast<int64_t>(p.MaxLevel) + 1,
                   "a level for every level up to MaxLevel");
        for (const PowerUpLevelInfoData& level : p.LevelInfo) {
            FUZZ_CHECK(level.Price >= 0, "no negative price");
            FUZZ_CHECK(level.Seconds >= 0 && std::isfinite(level.Seconds), "a finite, non-negative duration");
            FUZZ_CHECK(level.LevelBarFillAmount >= 0 && level.LevelBarFillAmount <= 1, "a fill in 0..1");
        }
    }
    if (everyType)
        for (int n : seen) FUZZ_CHECK(n == 1, "the asset has every power-up type");
}

const std::vector<BoostsData>& Entries(const CurrentBoostsData& r) { return r.BoostsDataArray; }
const std::vector<PowerUpData>& Entries(const CurrentPowerUpData& r) { return r.CurrentPowerUpDatas; }

template <typename Record, typename ReadFn, typename WriteFn>
void CheckRecord(const std::string& text, std::string_view key, ReadFn readStored, WriteFn writeStored) {
    Record record;
    std::string error;
    const bool ok = FromJson(text, record, &error);
    if (!ok) {
        FUZZ_CHECK(record == Record{}, "a refused record comes back empty");
        FUZZ_CHECK(!error.empty(), "a refused record says why");
    } else {
        CheckInvariants(Entries(record), false);
        const std::string written = ToJson(record);
        Record again;
        FUZZ_CHECK(FromJson(written, again, &error), "a record read back from its own text");
        FUZZ_CHECK(again == record, "the written text reads as the same record");
        FUZZ_CHECK(ToJson(again) == written, "the written text is stable");
    }

    // The store may refuse to hold the text (its own rules on strings); then there is
    // nothing to read from it.
    if (!g_store.SetString(key, text)) return;
    Record stored;
    FUZZ_CHECK(readStored(g_store, stored) == ok, "the store read agrees with the text read");
    FUZZ_CHECK(stored == record, "the store read gives the text read's record");
    if (ok) {
        FUZZ_CHECK(writeStored(g_store, record), "an accepted record can be written");
        Record back;
        FUZZ_CHECK(readStored(g_store, back) && back == record, "a written record reads back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetQuiet(true);
    std::string error;
    if (!g_store.Open(":memory:", &error)) {
        std::fprintf(stderr, "fuzz: cannot open an in-memory store: %s\n", error.c_str());
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckRecord<CurrentBoostsData>(text, BOOSTS_DATAS_KEY, ReadCurrentBoostsData, WriteCurrentBoostsData);
    CheckRecord<CurrentPowerUpData>(text, POWER_UP_UPGRADE_DATAS_KEY, ReadCurrentPowerUpData,
                                    WriteCurrentPowerUpData);

    JsonFields::Json json;
    if (!JsonFields::Parse(text, json, nullptr)) return 0;
    std::string error;
    DefaultBoostsData boosts;
    if (DefaultBoostsDataFromJson(json, boosts, &error))
        CheckInvariants(boosts.BoostsDataArray, true);
    else
        FUZZ_CHECK(boosts == DefaultBoostsData{} && !error.empty(), "a refused asset is empty, with an error");
    DefaultPowerUpData powerUps;
    if (DefaultPowerUpDataFromJson(json, powerUps, &error))
        CheckInvariants(powerUps.PowerUpDatas, true);
    else
        FUZZ_CHECK(powerUps == DefaultPowerUpData{} && !error.empty(), "a refused asset is empty, with an error");
    return 0;
}
