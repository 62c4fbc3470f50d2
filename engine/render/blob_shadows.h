// Blob shadows: a soft round shadow on whatever surface lies below an object, so that the
// height of a jump, a roll or a flight reads at a glance.
//
// An object casts one when its template gives it a BlobShadow. Each drawn frame the shadow
// list (BuildBlobShadows) casts a ray straight down from every caster's drawn position
// against the caster's surface layers (ground, roofs, ramps; triggers never), and lays a
// quad on the surface hit, facing along its normal: the higher the caster, the wider and
// fainter the shadow, gone at `_fadeHeight`, and faded with distance as the fog fades the
// world. The quads are bent as the world is and drawn by the GL backend in one alpha-blended
// call after the opaque pass (depth test on, depth write off, pulled towards the eye).
// TOVI_SHADOWS=off leaves them out. Steady state allocates nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"

namespace engine {

template <class T>
class FieldList;
struct FrameView;
class BlobShadows;

class BlobShadow : public Component {
public:
    static void Reflect(FieldList<BlobShadow>& f);

    float Radius() const { return _radius; }
    void SetRadius(float r) { _radius = r; }
    float Opacity() const { return _opacity; }
    void SetOpacity(float o) { _opacity = o; }
    float FadeHeight() const { return _fadeHeight; }
    void SetFadeHeight(float h) { _fadeHeight = h; }
    // Lower than this above its surface, no shadow (coins lying on the track).
    float MinHeight() const { return _minHeight; }
    void SetMinHeight(float h) { _minHeight = h; }
    LayerMask SurfaceLayers() const { return _surfaceLayerMask; }
    void SetSurfaceLayers(LayerMask mask) { _surfaceLayerMask = mask; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class BlobShadows;
    float _radius = 0.45f;     // metres, on the surface, with the caster touching it
    float _opacity = 0.5f;
    float _fadeHeight = 5;     // metres above the surface where it has faded out
    float _minHeight = 0;
    LayerMask _surfaceLayerMask{0xFFFFFFFFu};
    int _slot = -1;
    BlobShadows* _list = nullptr;
};

// One corner of a shadow quad, in bent world space; (u, v) from -1 to 1 across the quad.
struct ShadowVertex {
    Vec3 position;
    float u, v;
    float alpha;
};

// The scene's casters, signed up while enabled (`scene.System<BlobShadows>()`).
class BlobShadows final : public SceneSystem {
public:
    explicit BlobShadows(Scene&) {}
    int Order() const override { return 905; }

    size_t CasterCount() const { return _casters.size(); }
    // False when TOVI_SHADOWS is "off" (read once).
    static bool Enabled();

    // Six vertices (two triangles) for every caster that has a surface below it within its
    // fade height, seen from `view`; nothing beyond `fadeEnd` metres of the eye.
    void Build(const FrameView& view, float fadeStart, float fadeEnd, std::vector<ShadowVertex>& out);

private:
    friend class BlobShadow;
    std::vector<BlobShadow*> _casters;
};

void RegisterBlobShadowType();

}  // namespace engine
