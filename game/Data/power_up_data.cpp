/*
 * Converts power-up levels between their structs and JSON, with the invariants enforced on the
 * reading side. Reading goes down three layers, list, power-up and level, and each passes a longer
 * path to the next, so an error can name something like
 * "CurrentPowerUpDatas[2].LevelInfo[1].Price". The player's record and the asset share these
 * layers; they differ in the name of their list and in whether every type is required. Results are
 * built in a local object and handed over only when everything has passed.
 */
#include "game/Data/power_up_data.h"

#include <array>
#include <limits>

#include "game/Data/json_fields.h"

namespace ToviRunner::Data {

namespace {

using namespace JsonFields;

constexpr const char* ASSET_TYPE = "DefaultPowerUpData";
constexpr int32_t INT32_TOP = std::numeric_limits<int32_t>::max();
constexpr float FLOAT_TOP = std::numeric_limits<float>::max();

Json LevelToJson(const PowerUpLevelInfoData& level) {
    Json json = Json::object();
    json["Price"] = level.Price;
    // Json holds floats as doubles, so ForJson is what keeps the stored text short. An infinite or
    // NaN value would be dumped as null, which ReadFloat refuses when the text is read.
    json["Seconds"] = ForJson(level.Seconds);
    json["LevelBarFillAmount"] = ForJson(level.LevelBarFillAmount);
    return json;
}

Json PowerUpToJson(const PowerUpData& powerUp) {
    Json levels = Json::array();
    for (const PowerUpLevelInfoData& level : powerUp.LevelInfo)
        levels.push_back(LevelToJson(level));
    Json json = Json::object();
    json["PowerUpType"] = static_cast<int32_t>(powerUp.PowerUpType);
    json["CurrentLevel"] = powerUp.CurrentLevel;
    json["MaxLevel"] = powerUp.MaxLevel;
    // The whole level table is stored in the player's record, not just the level held, so a record
    // can be read without the asset.
    json["LevelInfo"] = std::move(levels);
    return json;
}

bool ReadLevel(const Json& json, const std::string& path, PowerUpLevelInfoData& out,
               std::string* error) {
    // Level 0 goes through the same checks as the others, so it too needs a Price, which may be 0.
    return ExpectMembers(json, path, {"Price", "Seconds", "LevelBarFillAmount"}, error) &&
           ReadInt32(json, "Price", path, out.Price, error, 0, INT32_TOP) &&
           ReadFloat(json, "Seconds", path, out.Seconds, error, 0.0f, FLOAT_TOP) &&
           ReadFloat(json, "LevelBarFillAmount", path, out.LevelBarFillAmount, error, 0.0f, 1.0f);
}

bool ReadPowerUp(const Json& json, const std::string& path, PowerUpData& out, std::string* error) {
    // Set by ReadArray to point into `json`; it is used only after the chain below has succeeded.
    const Json* levels = nullptr;
    if (!ExpectMembers(json, path, {"PowerUpType", "CurrentLevel", "MaxLevel", "LevelInfo"},
                       error) ||
        !ReadEnum(json, "PowerUpType", path, POWER_UP_TYPE_COUNT, out.PowerUpType, error) ||
        !ReadInt32(json, "MaxLevel", path, out.MaxLevel, error, 0, INT32_TOP) ||
        !ReadInt32(json, "CurrentLevel", path, out.CurrentLevel, error, 0, INT32_TOP) ||
        !ReadArray(json, "LevelInfo", path, levels, error))
        return false;
    // The readers could check each number only on its own, so the relation between the two is
    // tested once both are known. With MaxLevel 5, a CurrentLevel of 5 is the top level and
    // passes, while 6 fails.
    if (out.CurrentLevel > out.MaxLevel)
        return Fail(
            Member(path, "CurrentLevel"),
            std::to_string(out.CurrentLevel) + " is above MaxLevel " + std::to_string(out.MaxLevel),
            error);
    // Levels are numbered from 0, so MaxLevel 5 needs six entries and even MaxLevel 0 needs one.
    // This is what makes LevelInfo[CurrentLevel] a valid index. More entries than needed are
    // allowed.
    const std::string levelsPath = Member(path, "LevelInfo");
    // Compared in 64 bits: MaxLevel + 1 overflows at INT32_MAX.
    if (static_cast<int64_t>(levels->size()) < static_cast<int64_t>(out.MaxLevel) + 1)
        return Fail(levelsPath,
                    std::to_string(levels->size()) + " levels for MaxLevel " +
                        std::to_string(out.MaxLevel) + " (needs at least MaxLevel + 1)",
                    error);
    out.LevelInfo.resize(levels->size());
    // Runs over every entry, including those above MaxLevel, so a bad value in an unused level
    // still rejects the whole power-up.
    for (size_t i = 0; i < levels->size(); ++i) {
        if (!ReadLevel((*levels)[i], Element(levelsPath, i), out.LevelInfo[i], error)) return false;
    }
    return true;
}

// The list of a record (`everyType` false) or of the asset (true, which also needs every type).
bool ReadPowerUps(const Json& list, const std::string& path, bool everyType,
                  std::vector<PowerUpData>& out, std::string* error) {
    // One slot per type with the index of its first entry; -1 means not seen, since 0 is a real
    // index.
    std::array<int64_t, POWER_UP_TYPE_COUNT> firstIndex;
    firstIndex.fill(-1);
    out.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string entryPath = Element(path, i);
        // On failure `out` is left partly filled. Both callers pass a list inside a local object
        // and drop it, so this never reaches their own output.
        if (!ReadPowerUp(list[i], entryPath, out[i], error)) return false;
        int64_t& first = firstIndex[static_cast<size_t>(out[i].PowerUpType)];
        if (first >= 0)
            return Fail(Member(entryPath, "PowerUpType"),
                        std::string(PowerUpTypeName(out[i].PowerUpType)) +
                            " has an entry already, at [" + std::to_string(first) + "]",
                        error);
        // Reached only when the slot was still -1, so a slot is written at most once.
        first = static_cast<int64_t>(i);
    }
    // Looks for gaps only when everyType is set. Duplicates are already excluded, so an asset that
    // passes has exactly one entry per type.
    for (int32_t type = 0; everyType && type < POWER_UP_TYPE_COUNT; ++type) {
        if (firstIndex[static_cast<size_t>(type)] < 0)
            return Fail(
                path,
                std::string("no entry for ") + PowerUpTypeName(static_cast<PowerUpType>(type)),
                error);
    }
    return true;
}

}  // namespace

// Nothing is validated here: a CurrentLevel above MaxLevel is written as it stands and is refused
// only when FromJson reads the text.
std::string ToJson(const CurrentPowerUpData& record) {
    Json list = Json::array();
    for (const PowerUpData& powerUp : record.CurrentPowerUpDatas)
        list.push_back(PowerUpToJson(powerUp));
    Json json = Json::object();
    json["CurrentPowerUpDatas"] = std::move(list);
    return json.dump();
}

bool FromJson(const std::string& text, CurrentPowerUpData& out, std::string* error) {
    // Cleared before parsing, so each early return leaves an empty record and not the caller's
    // earlier contents.
    out = {};
    Json json;
    const Json* list = nullptr;
    CurrentPowerUpData record;
    // The order matters: `json` is filled by Parse, confirmed to be an object with the list by
    // ExpectMembers, and only then is `list` pointed into it. `json` stays in scope until the
    // entries have been copied out.
    if (!Parse(text, json, error) || !ExpectMembers(json, "", {"CurrentPowerUpDatas"}, error) ||
        !ReadArray(json, "CurrentPowerUpDatas", "", list, error) ||
        !ReadPowerUps(*list, "CurrentPowerUpDatas", false, record.CurrentPowerUpDatas, error))
        return false;
    out = std::move(record);
    return true;
}

bool DefaultPowerUpDataFromJson(const nlohmann::ordered_json& json, DefaultPowerUpData& out,
                                std::string* error) {
    out = {};
    const Json* list = nullptr;
    DefaultPowerUpData asset;
    // "type" is passed as optional, so an asset without it is accepted, while any other extra
    // member is an error.
    if (!ExpectMembers(json, "", {"PowerUpDatas"}, error, {"type"})) return false;
    if (json.contains("type") && json["type"] != ASSET_TYPE)
        return Fail("type",
                    std::string("expected \"") + ASSET_TYPE + "\", found " + json["type"].dump(),
                    error);
    if (!ReadArray(json, "PowerUpDatas", "", list, error) ||
        !ReadPowerUps(*list, "PowerUpDatas", true, asset.PowerUpDatas, error))
        return false;
    out = std::move(asset);
    return true;
}

// An asset that failed to load is empty and gives an empty record, which FromJson would accept, so
// the load result has to be checked before seeding.
CurrentPowerUpData SeedCurrentPowerUpData(const DefaultPowerUpData& asset) {
    // The entries are plain values, so this copy is deep: play never reaches the loaded asset.
    return CurrentPowerUpData{asset.PowerUpDatas};
}

}  // namespace ToviRunner::Data
