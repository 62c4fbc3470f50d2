// RenderSettings: the look of the world, one data asset ("GameResources/Render/RenderSettings").
//
//   {"type": "RenderSettings",
//    "skyTop": [r,g,b], "skyHorizon": [r,g,b],     the sky gradient (the clear colour is the horizon)
//    "ambient": [r,g,b],                            light every surface gets
//    "fogColor": [r,g,b], "fogStart": 40, "fogEnd": 160}   linear fog by distance from the eye
// Every member is optional; a missing one keeps its default below.
#pragma once

#include <string>

#include "engine/assets/type_registry.h"
#include "engine/math/math.h"

namespace engine {

struct RenderSettings {
    static constexpr const char* PATH = "GameResources/Render/RenderSettings";

    Color skyTop{0.33f, 0.62f, 0.95f, 1};
    Color skyHorizon{0.78f, 0.9f, 1.0f, 1};
    Color ambient{0.42f, 0.45f, 0.52f, 1};
    Color fogColor{0.78f, 0.9f, 1.0f, 1};
    float fogStart = 40;
    float fogEnd = 160;

    static bool Read(const Json& json, RenderSettings& out, std::string* error);
};

}  // namespace engine
