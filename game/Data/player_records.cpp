/*
 * Moves whole records between the player store and their structs. The public functions only pair a
 * record type with its store key; the templates do the work, and the record type selects the
 * ToJson and FromJson overloads. Every write first passes the new text through the same FromJson
 * that a later read will use, and only accepted text reaches the store. Gold is stored under its
 * own key and joins a record in one batch when something is bought.
 */
#include "game/Data/player_records.h"

#include <array>
#include <string>

#include "engine/core/log.h"
#include "engine/store/store_batch.h"

namespace ToviRunner::Data {

namespace {

std::string Quoted(std::string_view key) {
    std::string quoted;
    quoted.append(1, '"').append(key).append(1, '"');
    return quoted;
}

template <typename Record>
bool ReadRecord(const engine::PlayerStore& store, std::string_view key, Record& out) {
    // Needed for the paths where FromJson never runs, a missing key or a number, so that they too
    // hand back an empty record.
    out = Record{};
    // A local copy of the result that must outlive `text`, which points at the string inside it.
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

// The record's text, or false when it would not read back: reading back what is about to be
// stored catches a broken invariant (or a float that JSON cannot hold) before it replaces a
// good record.
template <typename Record>
bool CheckedJson(std::string_view key, const Record& record, std::string& text) {
    // `text` is filled even when the check fails, so callers may use it only after a true result.
    text = ToJson(record);
    Record readBack;
    std::string error;
    // Only acceptance counts; readBack is not compared with the record. A record with two entries
    // of one type, for example, serialises without complaint and is stopped here.
    if (!FromJson(text, readBack, &error)) {
        engine::Log::Error("PlayerRecords: not writing " + Quoted(key) +
                           ", the record is invalid: " + error);
        return false;
    }
    return true;
}

template <typename Record>
bool WriteRecord(engine::PlayerStore& store, std::string_view key, const Record& record) {
    std::string text;
    // The && keeps a refused record away from the store. False therefore means either an invalid
    // record or a failed SetString.
    return CheckedJson(key, record, text) && store.SetString(key, text);
}

template <typename Record>
bool WriteRecordAndGold(engine::PlayerStore& store, std::string_view key, const Record& record,
                        int32_t totalGold) {
    std::string text;
    if (!CheckedJson(key, record, text)) return false;
    // The text is moved only after it has been checked. totalGold is the new balance, not the
    // price, and is stored as a number next to the record's string.
    const std::array<engine::StoreEntry, 2> entries{{
        {std::string(key), std::move(text)},
        {std::string(TOTAL_GOLDS_AMOUNT_KEY), totalGold},
    }};
    return engine::SetMany(store, entries);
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

// Meant for a purchase: calling WriteCurrentBoostsData and storing the gold separately would allow
// one to succeed without the other.
bool WriteCurrentBoostsDataAndGold(engine::PlayerStore& store, const CurrentBoostsData& record,
                                   int32_t totalGold) {
    return WriteRecordAndGold(store, BOOSTS_DATAS_KEY, record, totalGold);
}

bool WriteCurrentPowerUpDataAndGold(engine::PlayerStore& store, const CurrentPowerUpData& record,
                                    int32_t totalGold) {
    return WriteRecordAndGold(store, POWER_UP_UPGRADE_DATAS_KEY, record, totalGold);
}

}  // namespace ToviRunner::Data
