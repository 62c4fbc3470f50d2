/*
 * Connects renderers and lights to the scene's RenderWorld as they are enabled and disabled, and
 * reads render settings from JSON. A renderer's authored mesh name is turned into a primitive type
 * before it registers, and a name that fails keeps it out of the world. In both components a null
 * world pointer means not registered, which disabling and SetMesh rely on.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/render/blob_shadows.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene.h"

namespace engine {

void MeshRenderer::Reflect(FieldList<MeshRenderer>& f) {
    f.Field("_mesh", &MeshRenderer::_mesh)
        .Field("_color", &MeshRenderer::_color)
        .Field("_emission", &MeshRenderer::_emission)
        .Field("_castShadow", &MeshRenderer::_castShadow);
}

void MeshRenderer::SetMesh(PrimitiveType type) {
    _mesh = PrimitiveName(type);
    _type = type;
    _resolved = true;
    // A renderer already in the world just changes type and is not added twice.
    if (!_world && IsActiveAndEnabled()) OnEnable();  // it had an unknown mesh until now
}

bool MeshRenderer::Resolve() {
    // The name is compared as well as the flag, so a `_mesh` rewritten through its reflected field
    // is looked up again. The match is exact: "box" is not "Box". On failure `_type` keeps its
    // earlier value, so HasMesh has to be asked first.
    if (_resolved && _mesh == PrimitiveName(_type)) return true;
    _resolved = PrimitiveFromName(_mesh, _type);
    if (!_resolved)
        Log::Error("Render: '" + GetSceneObject().Path() + "' has an unknown mesh '" + _mesh +
                   "' (Box, Cylinder, Capsule, Sphere, Plane or Quad)");
    return _resolved;
}

void MeshRenderer::OnEnable() {
    if (!Resolve()) return;
    _world = &GetScene().System<RenderWorld>();
    _world->Add(this);
}

void MeshRenderer::OnDisable() {
    if (_world) _world->Remove(this);
    _world = nullptr;
}

void MeshRenderer::Summarize(nlohmann::ordered_json& out) const { out["mesh"] = _mesh; }

void Light::Reflect(FieldList<Light>& f) {
    f.Field("_color", &Light::_color).Field("_intensity", &Light::_intensity);
}

void Light::OnEnable() {
    _world = &GetScene().System<RenderWorld>();
    _world->Add(this);
}

void Light::OnDisable() {
    if (_world) _world->Remove(this);
    _world = nullptr;
}

namespace {
// A missing key succeeds and leaves `out` alone. Values gather in a local array first, so a bad
// entry never leaves a half-written colour. Three numbers give alpha 1, whatever alpha `out` had:
// [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6, 1).
bool ReadColor(const Json& json, const char* key, Color& out, std::string* error) {
    if (!json.contains(key)) return true;
    const Json& v = json[key];
    if (!v.is_array() || v.size() < 3 || v.size() > 4) {
        if (error) *error = std::string("RenderSettings: \"") + key + "\" must be [r, g, b] or [r, g, b, a]";
        return false;
    }
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) {
            if (error) *error = std::string("RenderSettings: \"") + key + "\" must hold numbers";
            return false;
        }
        c[i] = v[i].get<float>();
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

bool ReadNumber(const Json& json, const char* key, float& out, std::string* error) {
    if (!json.contains(key)) return true;
    if (!json[key].is_number()) {
        if (error) *error = std::string("RenderSettings: \"") + key + "\" must be a number";
        return false;
    }
    out = json[key].get<float>();
    return true;
}
}  // namespace

bool RenderSettings::Read(const Json& json, RenderSettings& out, std::string* error) {
    // Stops at the first bad field, so `error` names that one; fields read before it have already
    // changed `out`.
    if (!ReadColor(json, "skyTop", out.skyTop, error) || !ReadColor(json, "skyHorizon", out.skyHorizon, error) ||
        !ReadColor(json, "ambient", out.ambient, error) || !ReadColor(json, "fogColor", out.fogColor, error) ||
        !ReadNumber(json, "fogStart", out.fogStart, error) || !ReadNumber(json, "fogEnd", out.fogEnd, error))
        return false;
    // Checked on the merged values, so a lone "fogStart" is measured against the "fogEnd" already
    // in `out`. Equal distances are refused too.
    if (out.fogEnd <= out.fogStart) {
        if (error) *error = "RenderSettings: \"fogEnd\" must be beyond \"fogStart\"";
        return false;
    }
    return true;
}

void RegisterRenderTypes() {
    TypeRegistry::RegisterComponent<MeshRenderer>("MeshRenderer");
    TypeRegistry::RegisterComponent<Light>("Light");
    TypeRegistry::RegisterData<RenderSettings>("RenderSettings", &RenderSettings::Read);
    RegisterBlobShadowType();
}

}  // namespace engine
