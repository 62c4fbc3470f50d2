// AnalyticsSettings: the deployment settings of the analytics and attribution services, the
// data asset "GameResources/Datas/AnalyticsSettings". Keys and tokens live here, never in
// code, so a deployment changes them without a build.
//
//   {"type": "AnalyticsSettings",
//    "GameKey": "<32 hex digits>", "SecretKey": "<40 hex digits>",
//    "AttributionAppToken": "<12 lower-case letters and digits>",
//    "AttributionTokens": {"AppQuit": "<6 lower-case letters and digits>", ...}}
//
// Every attribution event of the catalogue has its own token, and no two share one.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace Managers {

// The attribution catalogue: each is reported once, at its moment, with its own token.
enum class AttributionEvent : int32_t {
    AppQuit = 0,
    RunStart = 1,
    RunContinued = 2,
    ReturnToMenu = 3,
    WingsUpgraded = 4,
    ShoesUpgraded = 5,
    MagnetUpgraded = 6,
    DoublePointsUpgraded = 7,
};
constexpr int32_t ATTRIBUTION_EVENT_COUNT = 8;
// "AppQuit", "RunStart", ...: the event's name in the settings and in the outbox.
const char* AttributionEventName(AttributionEvent event);

struct AnalyticsSettings {
    static constexpr const char* PATH = "GameResources/Datas/AnalyticsSettings";

    std::string GameKey;
    std::string SecretKey;
    std::string AttributionAppToken;
    std::array<std::string, ATTRIBUTION_EVENT_COUNT> AttributionTokens;

    const std::string& TokenOf(AttributionEvent event) const {
        return AttributionTokens[static_cast<size_t>(event)];
    }
};

bool AnalyticsSettingsFromJson(const nlohmann::ordered_json& json, AnalyticsSettings& out, std::string* error);

}  // namespace Managers
