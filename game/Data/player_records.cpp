#include "game/Data/player_records.h"

#include <string>

#include "engine/core/log.h"

namespace ToviRunner::Data {

namespace {

std::string Quoted(std::string_view key) {
    std::string quoted;
    quoted.append(1, '"').append(key).append(1, '"');
    return quoted;
}

template <typename Record>
bool ReadRecord(const engine::PlayerStore& store, std::string_view key, Record& out) {
    out = Record{};
    const std::optional<engine::StoreValue> stored = store.Find(key);
    std::string error;
    if (!stored) {
        error = "the key is missing";
    } else if (const std::string* text = std::get_if<std::string>(&*stored)) {
        if (FromJson(*text, out, &error)) return true;
    } else {
        error = "the key holds a number, not a record";
    }
    engine::Log::Error("PlayerRecords: cannot read " + Quoted(key) + ": " + error);
    return false;
}

template <typename Record>
bool WriteRecord(engine::PlayerStore& store, std::string_view key, const Record& record) {
    const std::string text = ToJson(record);
    // Reading back what is about to be stored catches a broken invariant (or a float that JSON
    // cannot hold) before it replaces a good record.
    Record readBack;
    std::string error;
    if (!FromJson(text, readBack, &error)) {
        engine::Log::Error("PlayerRecords: not writing " + Quoted(key) +
                           ", the record is invalid: " + error);
        return false;
    }
    return store.SetString(key, text);
}

}  // namespace

bool ReadCurrentBoostsData(const engine::PlayerStore& store, CurrentBoostsData& out) {
    return ReadRecord(store, BOOSTS_DATAS_KEY, out);
}

bool ReadCurrentPowerUpData(const engine::PlayerStore& store, CurrentPowerUpData& out) {
    return ReadRecord(store, POWER_UP_UPGRADE_DATAS_KEY, out);
}

bool WriteCurrentBoostsData(engine::PlayerStore& store, const CurrentBoostsData& record) {
    return WriteRecord(store, BOOSTS_DATAS_KEY, record);
}

bool WriteCurrentPowerUpData(engine::PlayerStore& store, const CurrentPowerUpData& record) {
    return WriteRecord(store, POWER_UP_UPGRADE_DATAS_KEY, record);
}

}  // namespace ToviRunner::Data
