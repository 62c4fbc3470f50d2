// The components that put things on screen: MeshRenderer (a primitive mesh in a colour)
// and Light (the one directional light). Both sign up with the scene's RenderWorld while
// enabled and active, so drawing walks only what is visible-capable, never the whole tree.
#pragma once

#include <string>

#include "engine/math/math.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/component.h"

namespace engine {

template <class T>
class FieldList;
class RenderWorld;

// Draws one primitive with its object's LocalToWorld (scale included). An unknown "_mesh"
// is an authoring error, logged when it is enabled; it then draws nothing.
class MeshRenderer : public Component {
public:
    static void Reflect(FieldList<MeshRenderer>& f);

    PrimitiveType Mesh() const { return _type; }
    bool HasMesh() const { return _resolved; }
    void SetMesh(PrimitiveType type);
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    Color Emission() const { return _emission; }
    void SetEmission(Color c) { _emission = c; }
    bool CastShadow() const { return _castShadow; }  // kept for authored data; no shadows yet

    void OnEnable() override;
    void OnDisable() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    friend class RenderWorld;
    bool Resolve();

    std::string _mesh = "Box";
    Color _color{1, 1, 1, 1};
    Color _emission{0, 0, 0, 1};
    bool _castShadow = true;
    PrimitiveType _type = PrimitiveType::Box;
    bool _resolved = false;
    int _slot = -1;  // index in the render world's list while registered
    RenderWorld* _world = nullptr;
};

// A directional light shining along its transform's forward (+z) axis.
class Light : public Component {
public:
    static void Reflect(FieldList<Light>& f);

    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    float Intensity() const { return _intensity; }
    void SetIntensity(float i) { _intensity = i; }

    void OnEnable() override;
    void OnDisable() override;

private:
    Color _color{1, 0.96f, 0.9f, 1};
    float _intensity = 1;
    RenderWorld* _world = nullptr;
};

// Registers "MeshRenderer", "Light" and the "RenderSettings" data type (repeated calls are
// harmless).
void RegisterRenderTypes();

}  // namespace engine
