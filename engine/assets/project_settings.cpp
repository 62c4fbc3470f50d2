/*
 * Keeps the single settings record that the rest of the engine asks for layers, tags and
 * collisions, and builds such records from JSON. The record starts from built-in defaults and is
 * overwritten in place by SetCurrent, so a reference taken from Current sees the new values. Read
 * fills a separate record and leaves the one in use alone; its result takes effect only when
 * passed to SetCurrent.
 */
#include "engine/assets/project_settings.h"

#include "engine/core/log.h"

namespace engine {

namespace {
ProjectSettings MakeDefaults() {
    ProjectSettings s;
    // Slots left unset, such as 3 and 6 to 31, hold empty names, which NameToLayer does not match.
    s.layers[0] = "Default";
    s.layers[1] = "TransparentFX";
    s.layers[2] = "Ignore Raycast";
    s.layers[4] = "Water";
    s.layers[5] = "UI";
    s.tags = {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
    s.collides.fill(0xFFFFFFFFu);
    return s;
}

ProjectSettings& Storage() {
    static ProjectSettings settings = MakeDefaults();
    return settings;
}
}  // namespace

const ProjectSettings& ProjectSettings::Current() { return Storage(); }

void ProjectSettings::SetCurrent(const ProjectSettings& settings) { Storage() = settings; }

bool ProjectSettings::Read(const Json& json, ProjectSettings& out, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    // Starts from an empty record, not from the defaults, so a layer the document leaves out has
    // no name. On failure `out` may be half filled; use it only when this returns true.
    out = ProjectSettings{};
    const Json* layers = json.contains("layers") ? &json["layers"] : nullptr;
    if (!layers || !layers->is_array() || layers->size() > LAYER_COUNT)
        return fail("'layers' must be an array of at most 32 names");
    for (size_t i = 0; i < layers->size(); ++i) {
        if (!(*layers)[i].is_string()) return fail("'layers' entry " + std::to_string(i) + " is not a string");
        out.layers[i] = (*layers)[i].get<std::string>();
    }
    if (json.contains("tags")) {
        if (!json["tags"].is_array()) return fail("'tags' must be an array of names");
        for (const Json& t : json["tags"]) {
            if (!t.is_string()) return fail("'tags' holds a value that is not a string");
            out.tags.push_back(t.get<std::string>());
        }
    }
    if (!out.HasTag("Untagged")) out.tags.insert(out.tags.begin(), "Untagged");
    out.collides.fill(0xFFFFFFFFu);
    if (json.contains("ignoreCollisions")) {
        const Json& pairs = json["ignoreCollisions"];
        if (!pairs.is_array()) return fail("'ignoreCollisions' must be an array of [layer, layer] pairs");
        for (const Json& p : pairs) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string())
                return fail("'ignoreCollisions' entries are [layer, layer] name pairs");
            // Names resolve against the layers just read, so those must be filled in first.
            int a = out.NameToLayer(p[0].get<std::string>());
            int b = out.NameToLayer(p[1].get<std::string>());
            if (a < 0 || b < 0) return fail("'ignoreCollisions' names an unknown layer: " + p.dump());
            // Both directions are cleared to keep the table symmetric. For layers 4 and 5, entry 4
            // becomes 0xFFFFFFDF and entry 5 becomes 0xFFFFFFEF. A pair naming one layer twice
            // stops that layer colliding with itself.
            out.collides[static_cast<size_t>(a)] &= ~(1u << b);
            out.collides[static_cast<size_t>(b)] &= ~(1u << a);
        }
    }
    if (json.contains("pauseOnFocusLoss")) {
        if (!json["pauseOnFocusLoss"].is_boolean()) return fail("'pauseOnFocusLoss' must be true or false");
        out.pauseOnFocusLoss = json["pauseOnFocusLoss"].get<bool>();
    }
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != "type" && it.key() != "layers" && it.key() != "tags" && it.key() != "ignoreCollisions" &&
            it.key() != "pauseOnFocusLoss")
            return fail("unknown member '" + it.key() + "'");
    return true;
}

int ProjectSettings::NameToLayer(std::string_view name) const {
    // An empty name would otherwise match the first unnamed slot.
    if (name.empty()) return -1;
    for (int i = 0; i < LAYER_COUNT; ++i)
        if (layers[static_cast<size_t>(i)] == name) return i;
    return -1;
}

const std::string& ProjectSettings::LayerToName(int layer) const {
    // The result is a reference, so the empty name for an out-of-range layer needs static storage.
    static const std::string none;
    if (layer < 0 || layer >= LAYER_COUNT) return none;
    return layers[static_cast<size_t>(layer)];
}

bool ProjectSettings::HasTag(std::string_view tag) const {
    for (const std::string& t : tags)
        if (t == tag) return true;
    return false;
}

LayerMask ProjectSettings::GetMask(std::initializer_list<std::string_view> names) const {
    LayerMask mask;
    for (std::string_view n : names) {
        int layer = NameToLayer(n);
        if (layer < 0)
            Log::Error("LayerMask: unknown layer '" + std::string(n) + "'");
        else
            mask.value |= 1u << layer;
    }
    return mask;
}

}  // namespace engine
