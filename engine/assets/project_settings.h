// Project settings: layer names, tags, the layer collision table and how the game meets the
// window system, from one data asset
// ("GameResources/ProjectSettings"). Templates name layers and tags; code asks by name too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/type_registry.h"

namespace engine {

constexpr int LAYER_COUNT = 32;

// A set of layers, one bit per layer index.
struct LayerMask {
    uint32_t value = 0;
    constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
    constexpr bool operator==(const LayerMask&) const = default;
};

struct ProjectSettings {
    static constexpr const char* PATH = "GameResources/ProjectSettings";

    std::array<std::string, LAYER_COUNT> layers;
    std::vector<std::string> tags;
    // collides[a] has bit b set when layer a and layer b collide (symmetric).
    std::array<uint32_t, LAYER_COUNT> collides{};
    // Whether losing the window's focus reaches the game (Input::FocusLost), which pauses a
    // run; off, the game plays on behind other windows.
    bool pauseOnFocusLoss = true;

    // The settings in use: loaded at start-up, defaults (a few built-in layers, every pair
    // colliding) until then.
    static const ProjectSettings& Current();
    static void SetCurrent(const ProjectSettings& settings);
    static bool Read(const Json& json, ProjectSettings& out, std::string* error);

    int NameToLayer(std::string_view name) const;  // -1 if unknown
    const std::string& LayerToName(int layer) const;
    bool HasTag(std::string_view tag) const;
    // Mask of the named layers; names that are not layers are skipped (and reported).
    LayerMask GetMask(std::initializer_list<std::string_view> names) const;
    bool LayersCollide(int a, int b) const { return (collides[static_cast<size_t>(a)] >> b) & 1u; }
};

}  // namespace engine
