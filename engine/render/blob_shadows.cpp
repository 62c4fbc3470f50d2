/*
 * Keeps the list of enabled shadow casters and turns it into shadow quads for a frame. Components
 * add themselves to their scene's BlobShadows on enable and leave on disable, each remembering its
 * index so that leaving needs no search. Build then takes each caster through cheap rejections, a
 * downward ray, and fading by height and distance, and appends six vertices for each one still
 * visible. It needs a PhysicsWorld in the scene; without one it yields no vertices.
 */
#include "engine/render/blob_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/assets/field_codec.h"
#include "engine/assets/type_registry.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/render/interpolation.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {

namespace {
// The ray starts this far above the caster's origin, so a caster standing on its surface
// still finds it.
constexpr float RAY_LIFT = 0.1f;
// Lifted off the surface along its normal, and pulled to the eye by the depth offset too.
constexpr float SURFACE_LIFT = 0.015f;
}  // namespace

// `_slot` and `_list` stay out of the fields: they are run-time links that OnEnable sets.
void BlobShadow::Reflect(FieldList<BlobShadow>& f) {
    f.Field("_radius", &BlobShadow::_radius)
        .Field("_opacity", &BlobShadow::_opacity)
        .Field("_fadeHeight", &BlobShadow::_fadeHeight)
        .Field("_minHeight", &BlobShadow::_minHeight)
        .Field("_surfaceLayerMask", &BlobShadow::_surfaceLayerMask);
}

void BlobShadow::OnEnable() {
    _list = &GetScene().System<BlobShadows>();
    _slot = static_cast<int>(_list->_casters.size());
    _list->_casters.push_back(this);
}

// Removes the caster in constant time. With casters A, B, C, disabling B moves C into slot 1 and
// shortens the list to A, C. A second call finds `_slot` at -1 and returns.
void BlobShadow::OnDisable() {
    if (!_list || _slot < 0) return;
    // Swap with the last: shadows do not overlap in any order that matters.
    auto& casters = _list->_casters;
    BlobShadow* last = casters.back();
    casters[static_cast<size_t>(_slot)] = last;
    // When this caster is itself the last, this writes its own slot, so the reset to -1 has to
    // come afterwards.
    last->_slot = _slot;
    casters.pop_back();
    _slot = -1;
    _list = nullptr;
}

bool BlobShadows::Enabled() {
    // A function-local static, so changing the variable after the first call has no effect. Only
    // the exact text "off" disables shadows; unset or "OFF" leaves them on.
    static const bool enabled = [] {
        const char* text = std::getenv("TOVI_SHADOWS");
        return !(text && std::strcmp(text, "off") == 0);
    }();
    return enabled;
}

void BlobShadows::Build(const FrameView& view, float fadeStart, float fadeEnd, std::vector<ShadowVertex>& out) {
    out.clear();
    if (_casters.empty()) return;
    // The list belongs to one scene, so the first caster's scene serves for all of them.
    Scene* scene = &_casters.front()->GetScene();
    PhysicsWorld* physics = scene->FindSystem<PhysicsWorld>();
    if (!physics) return;
    // Keeps the fog division below finite when both distances are equal.
    const float fadeSpan = std::max(fadeEnd - fadeStart, 1e-3f);
    for (const BlobShadow* c : _casters) {
        // A positive fade height is also what makes the division for `rise` valid.
        if (c->_fadeHeight <= 0 || c->_opacity <= 0) continue;
        const Vec3 at = DrawInterpolation::DrawnPosition(c->GetTransform());
        const float distance = (at - view.eye).Length();
        if (distance >= fadeEnd) continue;
        RaycastHit hit;
        // The ray is longer by the lift it starts with, so it still ends `_fadeHeight` below the
        // origin: 5.1 long for a height of 5.
        if (!physics->Raycast(at + Vec3{0, RAY_LIFT, 0}, {0, -1, 0}, c->_fadeHeight + RAY_LIFT, c->_surfaceLayerMask,
                              &hit, QueryTriggers::Ignore))
            continue;
        // Takes the lift back out; a surface above the origin but below the ray's start counts as
        // height 0. A hit at 2.6 gives height 2.5, and with the default fields rise 0.5, alpha 0.5
        // * 0.25 = 0.125 before fog, and radius 0.45 * 1.3 = 0.585.
        const float height = std::max(hit.distance - RAY_LIFT, 0.0f);
        if (height < c->_minHeight) continue;
        const float rise = std::min(height / c->_fadeHeight, 1.0f);
        const float fog = std::clamp((distance - fadeStart) / fadeSpan, 0.0f, 1.0f);
        const float alpha = c->_opacity * (1 - rise) * (1 - rise) * (1 - fog);
        if (alpha <= 0.004f) continue;
        const float radius = c->_radius * (1 + 0.6f * rise);
        // Two axes on the surface: one across the track, one along it as the slope runs.
        const Vec3 n = hit.normal;
        Vec3 across = Cross(n, Vec3{0, 0, 1});
        // A normal along the z axis makes the first cross product vanish, and normalizing that
        // would give no usable direction, so the x axis stands in.
        if (across.SqrLength() < 1e-6f) across = Cross(n, Vec3{1, 0, 0});
        across = across.Normalized() * radius;
        const Vec3 along = Cross(across, n).Normalized() * radius;
        const Vec3 centre = hit.point + n * SURFACE_LIFT;
        auto corner = [&](float u, float v) {
            // Bending comes last and for each corner separately, so the quad is laid out on the
            // straight surface and then follows the bent one.
            return ShadowVertex{BendPoint(centre + across * u + along * v, view.bend), u, v, alpha};
        };
        const ShadowVertex a = corner(-1, -1), b = corner(1, -1), d = corner(1, 1), e = corner(-1, 1);
        // Two triangles sharing the diagonal from `a` to `d`; LastCount relies on six vertices per
        // shadow.
        out.insert(out.end(), {a, b, d, a, d, e});
    }
}

void RegisterBlobShadowType() { TypeRegistry::RegisterComponent<BlobShadow>("BlobShadow"); }

}  // namespace engine
