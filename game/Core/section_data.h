// The authored track pieces: SectionsData lists three kinds of section (stand, goal, moving
// obstacles), each a list of section templates named by resource path.
//
//   {"type": "SectionsData", "Sections": [
//       {"SectionObject": ["GameResources/Sections/Stand0", ...]},    stand sections
//       {"SectionObject": ["GameResources/Sections/Goal0", ...]},     goal sections
//       {"SectionObject": ["GameResources/Sections/Moving0", ...]}]}  moving-obstacle sections
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ToviRunner::Data {

struct Section {
    std::vector<std::string> SectionObject;
};

struct SectionsData {
    static constexpr int STAND = 0;
    static constexpr int GOAL = 1;
    static constexpr int MOVING = 2;

    std::vector<Section> Sections;
};

// Reads the asset; every kind must be present, the stand list must hold at least two
// templates and the others one each (the rhythm needs them).
bool SectionsDataFromJson(const nlohmann::ordered_json& json, SectionsData& out, std::string* error);

}  // namespace ToviRunner::Data
