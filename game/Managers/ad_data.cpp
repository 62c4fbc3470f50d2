/*
 * Reads advertising data from JSON: the two authored assets, and the creative a server sends. Each
 * reader checks the members, fills a local value and moves it into the caller's object only after
 * the last check, so a half-read result never gets out. The asset readers first reset that object
 * to its defaults, which is what a failure leaves; the server reader leaves its outputs as they
 * were. Reading stops at the first fault, and the reason goes into `error`.
 */
#include "game/Managers/ad_data.h"

#include <cctype>

#include "game/Data/json_fields.h"

namespace {

using namespace ToviRunner::Data::JsonFields;

// "type", when present, names this asset.
bool IsAssetType(const Json& json, const std::string& expected, std::string* error) {
    const auto type = json.find("type");
    if (type == json.end() || (type->is_string() && type->get<std::string>() == expected)) return true;
    // dump() can print a value of any JSON type, where get<std::string>() would throw on a number.
    return Fail("type", "expected \"" + expected + "\", found " + type->dump(), error);
}

bool ReadString(const Json& object, std::string_view name, const std::string& path, std::string& out,
                std::string* error, bool allowEmpty = false) {
    // at() throws when the member is missing, so callers establish its presence first, through
    // ExpectMembers or, for the optional Provider, contains().
    const Json& value = object.at(std::string(name));
    if (!value.is_string() || (!allowEmpty && value.get<std::string>().empty()))
        return Fail(Member(path, name), allowEmpty ? "expected a string" : "expected a non-empty string", error);
    out = value.get<std::string>();
    return true;
}

bool ReadUuid(const Json& object, std::string_view name, std::string& out, std::string* error) {
    if (!ReadString(object, name, "", out, error)) return false;
    // `out` already holds the rejected text here; the callers pass fields of a local that they
    // drop on failure.
    if (!IsUuid(out)) return Fail(std::string(name), "expected a UUID, found \"" + out + "\"", error);
    return true;
}

bool ReadColor(const Json& object, std::string_view name, const std::string& path, engine::Color& out,
               std::string* error) {
    const Json& value = object.at(std::string(name));
    const std::string at = Member(path, name);
    if (!value.is_array() || (value.size() != 3 && value.size() != 4))
        return Fail(at, "expected [r, g, b] or [r, g, b, a]", error);
    // Alpha starts at 1, so a three-number colour is opaque: [1, 0.5, 0] gives {1, 0.5, 0, 1}.
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number() || value[i].get<double>() < 0 || value[i].get<double>() > 1)
            return Fail(Element(at, i), "expected a number 0..1", error);
        c[i] = value[i].get<float>();
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

}  // namespace

bool IsUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23; 32 digits and 4
        // dashes make the 36.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Digits of either case pass. isxdigit is undefined for a negative char, hence the cast.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool AdSettingsFromJson(const nlohmann::ordered_json& json, AdSettings& out, std::string* error) {
    out = {};
    AdSettings settings;
    AdConfig& c = settings.Config;
    if (!ExpectMembers(json, "",
                       {"AndroidAppId", "IosAppId", "AndroidBannerZoneId", "IosBannerZoneId",
                        "AndroidInterstitialZoneId", "IosInterstitialZoneId", "AndroidRewardedVideoZoneId",
                        "IosRewardedVideoZoneId"},
                       error, {"type", "Provider"}))
        return false;
    if (!IsAssetType(json, "AdSettings", error)) return false;
    if (json.contains("Provider")) {
        if (!ReadString(json, "Provider", "", settings.Provider, error)) return false;
        if (settings.Provider != "house" && settings.Provider != "none")
            return Fail("Provider", "expected \"house\" or \"none\", found \"" + settings.Provider + "\"", error);
    }
    // The chain stops at the first bad id, so `error` names that one.
    if (!ReadUuid(json, "AndroidAppId", c.AndroidAppId, error) || !ReadUuid(json, "IosAppId", c.IosAppId, error) ||
        !ReadUuid(json, "AndroidBannerZoneId", c.AndroidBannerZoneId, error) ||
        !ReadUuid(json, "IosBannerZoneId", c.IosBannerZoneId, error) ||
        !ReadUuid(json, "AndroidInterstitialZoneId", c.AndroidInterstitialZoneId, error) ||
        !ReadUuid(json, "IosInterstitialZoneId", c.IosInterstitialZoneId, error) ||
        !ReadUuid(json, "AndroidRewardedVideoZoneId", c.AndroidRewardedVideoZoneId, error) ||
        !ReadUuid(json, "IosRewardedVideoZoneId", c.IosRewardedVideoZoneId, error))
        return false;
    out = std::move(settings);
    return true;
}

bool HouseAdDataFromJson(const nlohmann::ordered_json& json, HouseAdData& out, std::string* error) {
    out = {};
    HouseAdData data;
    // Will point into `json`, so the array is walked without a copy.
    const Json* creatives = nullptr;
    float ecpm = 0;
    if (!ExpectMembers(json, "", {"Network", "Ecpm", "VideoSeconds", "InterstitialSeconds", "Creatives", "BannerText"},
                       error, {"type"}))
        return false;
    if (!IsAssetType(json, "HouseAdData", error)) return false;
    if (!ReadString(json, "Network", "", data.Network, error) ||
        !ReadFloat(json, "Ecpm", "", ecpm, error, 0.0f) ||
        !ReadFloat(json, "VideoSeconds", "", data.VideoSeconds, error, 0.1f, 600.0f) ||
        !ReadFloat(json, "InterstitialSeconds", "", data.InterstitialSeconds, error, 0.1f, 600.0f) ||
        !ReadString(json, "BannerText", "", data.BannerText, error) ||
        !ReadArray(json, "Creatives", "", creatives, error))
        return false;
    data.Ecpm = ecpm;
    if (creatives->empty()) return Fail("Creatives", "expected at least one creative", error);
    for (size_t i = 0; i < creatives->size(); ++i) {
        const Json& entry = (*creatives)[i];
        const std::string path = Element("Creatives", i);
        HouseAdCreative creative;
        // The last argument of the Tagline call is allowEmpty: of the three texts, it alone may be
        // empty.
        if (!ExpectMembers(entry, path, {"Title", "Tagline", "Sprite", "BackgroundColor", "AccentColor"}, error) ||
            !ReadString(entry, "Title", path, creative.Title, error) ||
            !ReadString(entry, "Tagline", path, creative.Tagline, error, true) ||
            !ReadString(entry, "Sprite", path, creative.Sprite, error) ||
            !ReadColor(entry, "BackgroundColor", path, creative.BackgroundColor, error) ||
            !ReadColor(entry, "AccentColor", path, creative.AccentColor, error))
            return false;
        data.Creatives.push_back(std::move(creative));
    }
    out = std::move(data);
    return true;
}

namespace {

// Accepts exactly "#" and six hexadecimal digits of either case, and leaves `out` alone otherwise.
// "#ff8000" gives 255, 128 and 0, stored as 1, about 0.502 and 0, with alpha 1.
bool HexColor(const nlohmann::json& value, engine::Color& out) {
    if (!value.is_string()) return false;
    const std::string text = value.get<std::string>();
    if (text.size() != 7 || text[0] != '#') return false;
    float parts[3];
    for (int i = 0; i < 3; ++i) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            // Channel i has its digits at 1 + 2i and 2 + 2i: green, i = 1, reads characters 3 and
            // 4.
            char c = text[1 + i * 2 + j];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        parts[i] = static_cast<float>(v) / 255.0f;
    }
    out = engine::Color{parts[0], parts[1], parts[2], 1};
    return true;
}

}  // namespace

bool HouseAdCreativeFromServer(const nlohmann::json& json, const HouseAdCreative& bundled, HouseAdCreative& out,
                               float& seconds, std::string& imagePath, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // On a const object, [] with a missing key is undefined behaviour, so each read below is
    // guarded by contains().
    if (!json.is_object()) return fail("the creative is not an object");
    if (!json.contains("title") || !json["title"].is_string() || json["title"].get<std::string>().empty() ||
        json["title"].get<std::string>().size() > 80)
        return fail("the creative's \"title\" is not 1 to 80 bytes of text");
    // Starting from the bundled creative keeps its Sprite, the one field not replaced below.
    HouseAdCreative made = bundled;
    made.Title = json["title"].get<std::string>();
    // The bundled tagline was written for another title.
    made.Tagline.clear();
    if (!json.contains("backgroundColor") || !HexColor(json["backgroundColor"], made.BackgroundColor))
        return fail("the creative's \"backgroundColor\" is not #rrggbb");
    if (!json.contains("buttonColor") || !HexColor(json["buttonColor"], made.AccentColor))
        return fail("the creative's \"buttonColor\" is not #rrggbb");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!json.contains("durationSeconds") || !json["durationSeconds"].is_number() ||
        !(json["durationSeconds"].get<double>() >= 1 && json["durationSeconds"].get<double>() <= 60))
        return fail("the creative's \"durationSeconds\" is not 1 to 60");
    std::string image;
    if (json.contains("image") && !json["image"].is_null()) {
        // Only a path on this server: the request is made against the services' address.
        const nlohmann::json& value = json["image"];
        if (!value.is_string()) return fail("the creative's \"image\" is not a path");
        image = value.get<std::string>();
        // The length is tested before the characters are indexed. A second slash is refused
        // because "//host/x" would refer to another host; "/" alone fails on length.
        bool plain = image.size() >= 2 && image.size() <= 256 && image[0] == '/' && image[1] != '/';
        // Refuses spaces, control characters and DEL. A byte above 0x7f fails too: where char is
        // signed it is negative, elsewhere it is over the limit.
        for (char c : image) plain = plain && c > ' ' && c < 0x7f;
        if (!plain) return fail("the creative's \"image\" is not a path on the server");
    }
    // A picture carried over from `bundled` would otherwise appear under the served title.
    made.Picture = nullptr;
    // Nothing can be refused from here on, so the three outputs change together or not at all.
    seconds = static_cast<float>(json["durationSeconds"].get<double>());
    imagePath = std::move(image);
    out = std::move(made);
    return true;
}
