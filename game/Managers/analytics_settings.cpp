/*
 * Reads the analytics keys and attribution tokens from JSON, and gives each attribution event its
 * text name. The names serve twice: they are also the members looked up under AttributionTokens,
 * so the enum, the switch and the member list have to agree. ReadCode checks the length and
 * alphabet of each code, and the settings are built in a local that is moved out only once
 * everything has passed. A failure leaves the caller's object at its defaults, with the first
 * fault in `error`.
 */
#include "game/Managers/analytics_settings.h"

#include <cctype>

#include "game/Data/json_fields.h"

namespace Managers {

namespace {

using namespace ToviRunner::Data::JsonFields;

// "type", when present, names this asset.
bool IsAssetType(const Json& json, const std::string& expected, std::string* error) {
    const auto type = json.find("type");
    if (type == json.end() || (type->is_string() && type->get<std::string>() == expected)) return true;
    return Fail("type", "expected \"" + expected + "\", found " + type->dump(), error);
}

// The cast matters: isdigit is undefined for a negative char.
bool IsHex(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLowerAlnum(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z'); }

// A string member of exactly `length` characters, each passing `allowed`.
bool ReadCode(const Json& object, std::string_view name, const std::string& path, size_t length,
              bool (*allowed)(char), const char* what, std::string& out, std::string* error) {
    const std::string at = Member(path, name);
    const Json& value = object.at(std::string(name));
    if (!value.is_string()) return Fail(at, std::string("expected ") + what, error);
    const std::string text = value.get<std::string>();
    // A wrong length alone is enough to refuse: 31 characters fail as a GameKey of 32 even when
    // each is hexadecimal.
    bool ok = text.size() == length;
    for (char c : text) ok = ok && allowed(c);
    if (!ok) return Fail(at, std::string("expected ") + what + ", found \"" + text + "\"", error);
    out = text;
    return true;
}

}  // namespace

const char* AttributionEventName(AttributionEvent event) {
    switch (event) {
        case AttributionEvent::AppQuit: return "AppQuit";
        case AttributionEvent::RunStart: return "RunStart";
        case AttributionEvent::RunContinued: return "RunContinued";
        case AttributionEvent::ReturnToMenu: return "ReturnToMenu";
        case AttributionEvent::WingsUpgraded: return "WingsUpgraded";
        case AttributionEvent::ShoesUpgraded: return "ShoesUpgraded";
        case AttributionEvent::MagnetUpgraded: return "MagnetUpgraded";
        case AttributionEvent::DoublePointsUpgraded: return "DoublePointsUpgraded";
    }
    // Reached by a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

bool AnalyticsSettingsFromJson(const nlohmann::ordered_json& json, AnalyticsSettings& out, std::string* error) {
    out = {};
    AnalyticsSettings settings;
    if (!ExpectMembers(json, "", {"GameKey", "SecretKey", "AttributionAppToken", "AttributionTokens"}, error,
                       {"type"}))
        return false;
    if (!IsAssetType(json, "AnalyticsSettings", error)) return false;
    if (!ReadCode(json, "GameKey", "", 32, IsHex, "32 hexadecimal digits", settings.GameKey, error) ||
        !ReadCode(json, "SecretKey", "", 40, IsHex, "40 hexadecimal digits", settings.SecretKey, error) ||
        !ReadCode(json, "AttributionAppToken", "", 12, IsLowerAlnum, "12 lower-case letters and digits",
                  settings.AttributionAppToken, error))
        return false;
    const Json& tokens = json["AttributionTokens"];
    // These have to match what AttributionEventName returns: the loop looks each member up by that
    // name, and at() throws when one is missing.
    std::initializer_list<std::string_view> names = {"AppQuit",       "RunStart",      "RunContinued",
                                                     "ReturnToMenu",  "WingsUpgraded", "ShoesUpgraded",
                                                     "MagnetUpgraded", "DoublePointsUpgraded"};
    if (!ExpectMembers(tokens, "AttributionTokens", names, error)) return false;
    // Enum values serve as array indices here, so they have to run from 0 to
    // ATTRIBUTION_EVENT_COUNT - 1 without a gap.
    for (int32_t i = 0; i < ATTRIBUTION_EVENT_COUNT; ++i) {
        const char* name = AttributionEventName(static_cast<AttributionEvent>(i));
        std::string& token = settings.AttributionTokens[static_cast<size_t>(i)];
        if (!ReadCode(tokens, name, "AttributionTokens", 6, IsLowerAlnum, "6 lower-case letters and digits", token,
                      error))
            return false;
        // Comparing with the earlier tokens only covers each pair once: event 2 is checked against
        // 0 and 1. A repeat is reported under the later name.
        for (int32_t j = 0; j < i; ++j)
            if (settings.AttributionTokens[static_cast<size_t>(j)] == token)
                return Fail(Member("AttributionTokens", name),
                            std::string("the token of ") + AttributionEventName(static_cast<AttributionEvent>(j)) +
                                " again: every event needs its own",
                            error);
    }
    out = std::move(settings);
    return true;
}

}  // namespace Managers
