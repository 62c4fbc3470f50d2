// Global shader values: named vectors and floats that every material's shaders read
// ("_BendOrigin", "_BendAmount", "_BendFalloff", ...).
//
// A name gets a small integer identifier the first time it is seen; setting by identifier
// is a plain store, so per-frame writers look their identifiers up once when they start.
// A value never set reads as zero. Floats are vectors whose x is the value.
#pragma once

#include <string_view>

#include "engine/math/math.h"

namespace engine {

class Shader {
public:
    // The identifier of a global name, made on first use (which allocates: not per frame).
    static int PropertyToID(std::string_view name);

    static void SetGlobalVector(int id, Vec4 value);
    static void SetGlobalVector(std::string_view name, Vec4 value) { SetGlobalVector(PropertyToID(name), value); }
    static void SetGlobalFloat(int id, float value) { SetGlobalVector(id, Vec4{value, 0, 0, 0}); }
    static void SetGlobalFloat(std::string_view name, float value) { SetGlobalFloat(PropertyToID(name), value); }

    static Vec4 GetGlobalVector(int id);
    static Vec4 GetGlobalVector(std::string_view name) { return GetGlobalVector(PropertyToID(name)); }
    static float GetGlobalFloat(int id) { return GetGlobalVector(id).x; }
    static float GetGlobalFloat(std::string_view name) { return GetGlobalFloat(PropertyToID(name)); }

    // Every value back to zero (identifiers stay valid), for tests and a new game.
    static void ClearGlobals();
};

}  // namespace engine
