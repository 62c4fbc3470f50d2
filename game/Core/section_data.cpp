/*
 * Checks and copies the authored section lists, stopping at the first fault, so that the track
 * code can index the three kinds and pick from them without checks of its own.
 */
#include "game/Core/section_data.h"

namespace ToviRunner::Data {

bool SectionsDataFromJson(const nlohmann::ordered_json& json, SectionsData& out, std::string* error) {
    // Returns false so that a check can report and leave in one statement; a caller that wants no
    // message may pass a null error.
    auto fail = [&](const std::string& message) {
        if (error) *error = "SectionsData: " + message;
        return false;
    };
    if (!json.contains("Sections") || !json["Sections"].is_array()) return fail("needs a \"Sections\" list");
    const auto& sections = json["Sections"];
    if (sections.size() != 3) return fail("needs exactly three kinds of section (stand, goal, moving)");
    // Faults found above leave the caller's data untouched; one found from here on leaves it
    // cleared or partly filled, so use it only after true.
    out.Sections.clear();
    for (const auto& entry : sections) {
        if (!entry.is_object() || !entry.contains("SectionObject") || !entry["SectionObject"].is_array())
            return fail("each kind needs a \"SectionObject\" list");
        Section section;
        for (const auto& path : entry["SectionObject"]) {
            if (!path.is_string()) return fail("a section template is named by its resource path");
            section.SectionObject.push_back(path.get<std::string>());
        }
        out.Sections.push_back(std::move(section));
    }
    // The first run ever places stand templates 0 and 1 by index, hence two.
    if (out.Sections[SectionsData::STAND].SectionObject.size() < 2) return fail("needs at least two stand sections");
    if (out.Sections[SectionsData::GOAL].SectionObject.empty()) return fail("needs at least one goal section");
    if (out.Sections[SectionsData::MOVING].SectionObject.empty())
        return fail("needs at least one moving-obstacle section");
    return true;
}

}  // namespace ToviRunner::Data
