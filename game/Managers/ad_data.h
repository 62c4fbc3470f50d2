// The authored data of advertising:
//
// AdSettings, "GameResources/Datas/AdSettings": the mediation configuration, the
// application id and the three zone ids, once for each platform, all UUID strings.
//   {"type": "AdSettings", "AndroidAppId": "...", "IosAppId": "...",
//    "AndroidBannerZoneId": ..., "IosBannerZoneId": ..., "AndroidInterstitialZoneId": ...,
//    "IosInterstitialZoneId": ..., "AndroidRewardedVideoZoneId": ..., "IosRewardedVideoZoneId": ...,
//    "Provider": "house"}
// "Provider" (optional, "house" when absent) picks who serves the ads: "house" (the game's
// own house ads) or "none" (no ads: every continue is granted at once).
//
// HouseAdData, "GameResources/Ads/HouseAdData": what the house-ad service shows and for how
// long, and how it names itself to the manager.
//   {"type": "HouseAdData", "Network": "HouseAds", "Ecpm": 0,
//    "VideoSeconds": 15, "InterstitialSeconds": 5,
//    "Creatives": [{"Title": ..., "Tagline": ..., "Sprite": ..., "BackgroundColor": [r, g, b],
//                   "AccentColor": [r, g, b]}, ...],
//    "BannerText": ...}
// Durations are positive, at least one creative, colours 0..1.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/ui/sprites.h"
#include "game/Managers/ad_service.h"

struct AdSettings {
    static constexpr const char* PATH = "GameResources/Datas/AdSettings";
    AdConfig Config;
    std::string Provider = "house";
};
bool AdSettingsFromJson(const nlohmann::ordered_json& json, AdSettings& out, std::string* error);
// True for "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in hexadecimal digits.
bool IsUuid(const std::string& text);

struct HouseAdCreative {
    std::string Title;
    std::string Tagline;
    std::string Sprite;  // a recipe of the UI sprite catalogue
    engine::Color BackgroundColor{0, 0, 0, 1};
    engine::Color AccentColor{1, 1, 1, 1};
    // The operator's own picture, decoded, shown in place of the sprite; null: the sprite.
    std::shared_ptr<const engine::RgbaImage> Picture;
};

struct HouseAdData {
    static constexpr const char* PATH = "GameResources/Ads/HouseAdData";
    std::string Network = "HouseAds";
    double Ecpm = 0;
    float VideoSeconds = 15;
    float InterstitialSeconds = 5;
    std::vector<HouseAdCreative> Creatives;
    std::string BannerText;
};
bool HouseAdDataFromJson(const nlohmann::ordered_json& json, HouseAdData& out, std::string* error);

// The operator's rewarded creative as the services serve it ("/v1/ads/rewarded"):
//   {"title", "backgroundColor": "#rrggbb", "textColor", "buttonColor", "image", "durationSeconds"}
// The title, the background and the button's colour (the accent) and the duration come from
// the server; the sprite is the bundled creative's (`bundled`), shown until the picture at
// `imagePath` (empty when the creative has none) is fetched and decoded, or in its place
// when that fails. False with why on anything malformed: an image path must be a path on the
// same server ("/...", printable ASCII).
bool HouseAdCreativeFromServer(const nlohmann::json& json, const HouseAdCreative& bundled, HouseAdCreative& out,
                               float& seconds, std::string& imagePath, std::string* error);

// The largest picture the panel keeps, on its longer side: a bigger one is scaled down.
inline constexpr int HOUSE_AD_PICTURE_MAX_SIDE = 2048;
