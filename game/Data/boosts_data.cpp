/*
 * Converts the boost lists between their structs and JSON. Writing copies the fields without
 * checking them; the rules are enforced on reading, where the player's record and the authored
 * asset go through the same list reader and differ only in whether every type must be present.
 * Both readers empty the output first, fill a local object and move it out at the end, so a caller
 * sees either a complete list or an empty one.
 */
#include "game/Data/boosts_data.h"

#include <array>
#include <limits>

#include "game/Data/json_fields.h"

namespace ToviRunner::Data {

namespace {

using namespace JsonFields;

constexpr const char* ASSET_TYPE = "DefaultBoostsData";
constexpr int32_t INT32_TOP = std::numeric_limits<int32_t>::max();

Json BoostToJson(const BoostsData& boost) {
    // Json is an ordered_json, which keeps insertion order, so the order of these assignments is
    // the member order in the stored text.
    Json json = Json::object();
    json["BoostType"] = static_cast<int32_t>(boost.BoostType);
    json["BoostAmount"] = boost.BoostAmount;
    json["BoostPrice"] = boost.BoostPrice;
    json["IsSelect"] = boost.IsSelect;
    return json;
}

// ExpectMembers has to come first in the chain: the readers after it fetch their member with at(),
// which throws when the member is absent. The first failure stops the chain, so *error keeps the
// first problem found.
bool ReadBoost(const Json& json, const std::string& path, BoostsData& out, std::string* error) {
    return ExpectMembers(json, path, {"BoostType", "BoostAmount", "BoostPrice", "IsSelect"},
                         error) &&
           ReadEnum(json, "BoostType", path, BOOST_TYPE_COUNT, out.BoostType, error) &&
           ReadInt32(json, "BoostAmount", path, out.BoostAmount, error, 0, INT32_TOP) &&
           ReadInt32(json, "BoostPrice", path, out.BoostPrice, error, 0, INT32_TOP) &&
           ReadBool(json, "IsSelect", path, out.IsSelect, error);
}

// The list of a record (`everyType` false) or of the asset (true, which also needs every type).
bool ReadBoosts(const Json& list, const std::string& path, bool everyType,
                std::vector<BoostsData>& out, std::string* error) {
    // Holds, for each type, the index of the entry that used it, or -1 while none has. With
    // BoostType 2 at [0] and again at [3], the second finds 0 here and fails with
    // "BoostsDataArray[3].BoostType: Magnet has an entry already, at [0]".
    std::array<int64_t, BOOST_TYPE_COUNT> firstIndex;
    firstIndex.fill(-1);
    out.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string entryPath = Element(path, i);
        if (!ReadBoost(list[i], entryPath, out[i], error)) return false;
        // ReadEnum has already limited the type to 0..BOOST_TYPE_COUNT - 1, so the index stays
        // inside the array.
        int64_t& first = firstIndex[static_cast<size_t>(out[i].BoostType)];
        if (first >= 0)
            return Fail(Member(entryPath, "BoostType"),
                        std::string(BoostTypeName(out[i].BoostType)) +
                            " has an entry already, at [" + std::to_string(first) + "]",
                        error);
        first = static_cast<int64_t>(i);
    }
    // For a player's record the condition is false at once and missing types are accepted. For the
    // asset, the lowest missing value is the one reported.
    for (int32_t type = 0; everyType && type < BOOST_TYPE_COUNT; ++type) {
        if (firstIndex[static_cast<size_t>(type)] < 0)
            return Fail(path,
                        std::string("no entry for ") + BoostTypeName(static_cast<BoostType>(type)),
                        error);
    }
    return true;
}

}  // namespace

std::string ToJson(const CurrentBoostsData& record) {
    // An explicit array, because a default Json is null: an empty record must be written as [] for
    // ReadArray to accept it again.
    Json list = Json::array();
    for (const BoostsData& boost : record.BoostsDataArray) list.push_back(BoostToJson(boost));
    Json json = Json::object();
    json["BoostsDataArray"] = std::move(list);
    return json.dump();
}

bool FromJson(const std::string& text, CurrentBoostsData& out, std::string* error) {
    out = {};
    Json json;
    const Json* list = nullptr;
    CurrentBoostsData record;
    if (!Parse(text, json, error) || !ExpectMembers(json, "", {"BoostsDataArray"}, error) ||
        !ReadArray(json, "BoostsDataArray", "", list, error) ||
        !ReadBoosts(*list, "BoostsDataArray", false, record.BoostsDataArray, error))
        return false;
    out = std::move(record);
    return true;
}

bool DefaultBoostsDataFromJson(const nlohmann::ordered_json& json, DefaultBoostsData& out,
                               std::string* error) {
    out = {};
    const Json* list = nullptr;
    DefaultBoostsData asset;
    if (!ExpectMembers(json, "", {"BoostsDataArray"}, error, {"type"})) return false;
    // A "type" that is not a string also compares unequal, so 3 is reported as found 3. The
    // contains() test guards the lookup, since a const Json cannot be indexed by a missing name.
    if (json.contains("type") && json["type"] != ASSET_TYPE)
        return Fail("type",
                    std::string("expected \"") + ASSET_TYPE + "\", found " + json["type"].dump(),
                    error);
    if (!ReadArray(json, "BoostsDataArray", "", list, error) ||
        !ReadBoosts(*list, "BoostsDataArray", true, asset.BoostsDataArray, error))
        return false;
    out = std::move(asset);
    return true;
}

CurrentBoostsData SeedCurrentBoostsData(const DefaultBoostsData& asset) {
    // The entries are plain values, so this copy is deep: play never reaches the loaded asset.
    return CurrentBoostsData{asset.BoostsDataArray};
}

}  // namespace ToviRunner::Data
