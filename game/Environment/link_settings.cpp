/*
 * Turns the three menu link entries into addresses that can be opened. LinkSettingsFromJson
 * validates the asset, LinkAddress loads it and picks one entry, and ResolveLink makes that entry
 * an address; OpenLink adds the opening. A failed load leaves LinkAddress as an empty string,
 * after a log line, so callers must test for it before opening.
 */
#include "game/Environment/link_settings.h"

#include <filesystem>

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/core/url.h"
#include "game/Data/json_fields.h"

namespace ToviRunner::Environment {

namespace {

using namespace ToviRunner::Data::JsonFields;

// Writes out only when every check has passed. at() throws for a missing name, so ExpectMembers
// has to run first.
bool ReadEntry(const Json& json, const char* name, std::string& out, std::string* error) {
    const Json& value = json.at(name);
    if (!value.is_string()) return Fail(name, "expected a string", error);
    std::string text = value.get<std::string>();
    if (text.empty()) return Fail(name, "expected an address or a file path, found an empty string", error);
    // Without the cast, UTF-8 bytes above 0x7f would be negative where char is signed and be
    // rejected as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return Fail(name, "control characters are not allowed", error);
    if (!engine::Url::HasScheme(text) && text.front() != '/') {
        // A path below the assets folder: no segment may lead out of it.
        size_t start = 0;
        // Compares whole segments: "a/.." yields "a" and then "..", and fails, while "..a" passes.
        // The <= also visits the empty segment after a trailing slash, after which start passes
        // the size and the loop ends.
        while (start <= text.size()) {
            size_t end = text.find('/', start);
            if (end == std::string::npos) end = text.size();
            if (text.compare(start, end - start, "..") == 0)
                return Fail(name, "a path below the assets folder may not contain \"..\"", error);
            start = end + 1;
        }
    }
    out = std::move(text);
    return true;
}

}  // namespace

bool LinkSettingsFromJson(const nlohmann::ordered_json& json, LinkSettings& out, std::string* error) {
    out = {};
    if (!ExpectMembers(json, "", {"PrivacyPolicyUrl", "PersonalDataNoticeUrl", "StorePageUrl"}, error, {"type"}))
        return false;
    if (const auto type = json.find("type");
        type != json.end() && !(type->is_string() && type->get<std::string>() == "LinkSettings"))
        return Fail("type", "expected \"LinkSettings\", found " + type->dump(), error);
    // Filled aside and moved at the end, so a failure at the third entry leaves out empty rather
    // than half filled.
    LinkSettings settings;
    if (!ReadEntry(json, "PrivacyPolicyUrl", settings.PrivacyPolicyUrl, error) ||
        !ReadEntry(json, "PersonalDataNoticeUrl", settings.PersonalDataNoticeUrl, error) ||
        !ReadEntry(json, "StorePageUrl", settings.StorePageUrl, error))
        return false;
    out = std::move(settings);
    return true;
}

std::string ResolveLink(const std::string& entry) {
    if (entry.empty()) return {};
    if (engine::Url::HasScheme(entry)) return entry;
    if (entry.front() == '/') return engine::Url::FileUrl(entry);
    std::string root = engine::Resources::Root();
    if (root.empty() || root.front() != '/') {
        // A relative assets folder (a development run): the address needs an absolute path.
        std::error_code ec;
        root = std::filesystem::absolute(root.empty() ? "." : root, ec).string();
    }
    // With root "assets" and working directory "/game" this gives "/game/assets/", so
    // "Documents/a.html" becomes the file address of "/game/assets/Documents/a.html".
    if (!root.empty() && root.back() != '/') root += '/';
    return engine::Url::FileUrl(root + entry);
}

std::string LinkAddress(Link link) {
    std::string error;
    auto settings = engine::Resources::Load<LinkSettings>(LinkSettings::PATH, &error);
    if (!settings) {
        engine::Log::Error("Menu links: cannot read " + std::string(LinkSettings::PATH) + ": " + error);
        return {};
    }
    switch (link) {
        case Link::PrivacyPolicy: return ResolveLink(settings->PrivacyPolicyUrl);
        case Link::PersonalDataNotice: return ResolveLink(settings->PersonalDataNoticeUrl);
        case Link::StorePage: return ResolveLink(settings->StorePageUrl);
    }
    return {};
}

void OpenLink(Link link) {
    const std::string address = LinkAddress(link);
    if (!address.empty()) engine::Url::Open(address);
}

}  // namespace ToviRunner::Environment
