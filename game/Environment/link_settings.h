// LinkSettings: the addresses the menu opens, a deployment setting in the data asset
// "GameResources/Datas/LinkSettings", so a deployment changes them without a build.
//
//   {"type": "LinkSettings",
//    "PrivacyPolicyUrl": "Documents/privacy-policy.html",
//    "PersonalDataNoticeUrl": "Documents/personal-data-notice.html",
//    "StorePageUrl": "https://..."}
//
// An entry with a scheme ("https:", "market:", "file:") is opened as it is. Any other entry
// is a file: an absolute path, or a path below the assets folder (the documents shipped
// with the game, so they open without a network), opened as its file:// address.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ToviRunner::Environment {

struct LinkSettings {
    static constexpr const char* PATH = "GameResources/Datas/LinkSettings";

    std::string PrivacyPolicyUrl;
    std::string PersonalDataNoticeUrl;
    std::string StorePageUrl;
};

// Every member is required: a non-empty string without control characters; a relative file
// path may not climb out of the assets folder ("..").
bool LinkSettingsFromJson(const nlohmann::ordered_json& json, LinkSettings& out, std::string* error);

// The address an entry stands for (see above); "" for an empty entry.
std::string ResolveLink(const std::string& entry);

enum class Link { PrivacyPolicy, PersonalDataNotice, StorePage };

// Loads the settings (cached by the resource loader) and opens the resolved address of
// `link`. A missing or broken asset is logged and nothing opens.
void OpenLink(Link link);
// The resolved address of `link`, "" when the settings cannot be read.
std::string LinkAddress(Link link);

}  // namespace ToviRunner::Environment
