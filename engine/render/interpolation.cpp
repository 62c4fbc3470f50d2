/*
 * Turns motion under way into world offsets for moving transforms, so drawing can advance between
 * fixed steps. In each step the helper lists the bodies' velocities before physics runs, and the
 * main system then matches that list, by position and pointer, with the velocities that come out.
 * Once a frame LateFrame rebuilds the offsets from tweens and bodies, and the static readers add
 * them to the pose they return. Those readers find the system through one shared pointer, held by
 * the instance last switched on.
 */
#include "engine/render/interpolation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/tween/tween.h"

namespace engine {

DrawInterpolation::DrawInterpolation(Scene& scene) : _scene(scene) { scene.AddSystem(&_beforeBodies); }

// The scene was given the helper's address, so the helper must leave the scene before it is
// destroyed as a member. The shared pointer may belong to another instance by now, and is then
// left alone.
DrawInterpolation::~DrawInterpolation() {
    _scene.RemoveSystem(&_beforeBodies);
    if (_active == this) _active = nullptr;
}

void DrawInterpolation::BeforeBodies::FixedStep(Scene& scene, float) {
    if (owner._motion == DrawMotion::Off) return;
    // Slot i belongs to the i-th body visited; FixedStep and LateFrame count through the same
    // visiting order to find it again.
    owner._bodies.clear();
    if (const PhysicsWorld* physics = scene.FindSystem<PhysicsWorld>())
        physics->VisitBodies(
            [](void* self, Rigidbody& body) {
                const Vec3 v = body.Velocity();
                static_cast<DrawInterpolation*>(self)->_bodies.push_back({&body, v, v, {}});
            },
            &owner);
}

void DrawInterpolation::FixedStep(Scene& scene, float dt) {
    if (_motion == DrawMotion::Off) return;
    const PhysicsWorld* physics = scene.FindSystem<PhysicsWorld>();
    if (!physics) return;
    struct Visit {
        DrawInterpolation* self;
        float dt;
        size_t index;
    } visit{this, dt, 0};
    physics->VisitBodies(
        [](void* context, Rigidbody& body) {
            auto& v = *static_cast<Visit*>(context);
            std::vector<BodyMotion>& bodies = v.self->_bodies;
            const size_t i = v.index++;
            const Vec3 after = body.Velocity();
            // A body that joined during the step (a contact callback's spawn) has no before.
            if (i >= bodies.size() || bodies[i].body != &body) {
                // The newcomer takes over the slot with no acceleration. Past the end of the list
                // nothing is stored, and LateFrame finds no note for that body.
                if (i < bodies.size()) bodies[i] = {&body, after, after, {}};
                return;
            }
            bodies[i].after = after;
            // Falling at -2 before and -2.2 after a 0.02 s step gives -0.2 / 0.02 = -10 per
            // second.
            bodies[i].acceleration = (after - bodies[i].before) * (1.0f / v.dt);
        },
        &visit);
}

void DrawInterpolation::SetMotion(DrawMotion motion) {
    _motion = motion;
    // Offsets worked out under the old mode must not be drawn under the new one.
    _offsets.clear();
    if (motion != DrawMotion::Off)
        _active = this;
    else if (_active == this)
        _active = nullptr;
}

// Unknown text leaves `out` as it was, which is how UseInWindow keeps its default of Ahead.
bool DrawInterpolation::ParseMotion(const char* text, DrawMotion& out) {
    if (!text) return false;
    if (std::strcmp(text, "off") == 0) out = DrawMotion::Off;
    else if (std::strcmp(text, "ahead") == 0) out = DrawMotion::Ahead;
    else if (std::strcmp(text, "behind") == 0) out = DrawMotion::Behind;
    else return false;
    return true;
}

void DrawInterpolation::UseInWindow(Scene& scene) {
    static const DrawMotion chosen = [] {
        DrawMotion m = DrawMotion::Ahead;
        const char* text = std::getenv("TOVI_DRAW_MOTION");
        if (text && !ParseMotion(text, m)) Log::Error(std::string("DrawInterpolation: TOVI_DRAW_MOTION \"") + text +
                                                      "\" is not off, ahead or behind; drawing ahead");
        return m;
    }();
    DrawInterpolation& d = scene.System<DrawInterpolation>();
    // SetMotion throws away the current offsets, so it is called just when the mode differs or
    // another instance has taken the shared pointer.
    if (d._motion != chosen || (chosen != DrawMotion::Off && _active != &d)) d.SetMotion(chosen);
}

void DrawInterpolation::AddOffset(void* self, Transform& t, Vec3 offset) {
    static_cast<DrawInterpolation*>(self)->_offsets.push_back({&t, offset});
}

void DrawInterpolation::LateFrame(Scene& scene) {
    // Cleared ahead of the early returns, so with motion off or time stopped the step states are
    // drawn and no old offset lingers.
    _offsets.clear();
    _alpha = std::clamp(static_cast<float>(scene.FixedAccumulator() / FIXED_DELTA_TIME), 0.0f, 1.0f);
    if (_motion == DrawMotion::Off || scene.GetClock().timeScale <= 0) return;
    // Scaled seconds of steps from the newest step state to the one drawn.
    const float ahead = (_motion == DrawMotion::Ahead ? _alpha : _alpha - 1) * FIXED_DELTA_TIME;
    // Found, never made: a system added while the scene walks its systems would upset the walk.
    if (const TweenManager* tweens = scene.FindSystem<TweenManager>())
        tweens->FixedMotions(ahead, &DrawInterpolation::AddOffset, this);
    const PhysicsWorld* physics = scene.FindSystem<PhysicsWorld>();
    if (!physics) return;
    // A body moves by its velocity in each step, changed first by what the step does to it
    // (semi-implicit Euler, as Bullet steps). Ahead: by the velocity it has now (a jump's
    // impulse included), changed as the newest step changed it. Behind: by the newest step's.
    struct Visit {
        DrawInterpolation* self;
        float alpha;
        size_t index;
    } visit{this, _alpha, 0};
    physics->VisitBodies(
        [](void* context, Rigidbody& body) {
            auto& v = *static_cast<Visit*>(context);
            DrawInterpolation& self = *v.self;
            // Counted before any body is skipped, or the slots of later bodies would no longer
            // line up.
            const size_t i = v.index++;
            if (body.IsKinematic() || !body.IsActiveAndEnabled()) return;
            const BodyMotion* noted = i < self._bodies.size() && self._bodies[i].body == &body ? &self._bodies[i] : nullptr;
            constexpr float step = FIXED_DELTA_TIME;
            Vec3 offset;
            if (self._motion == DrawMotion::Ahead) {
                // With alpha 0.25, a 0.02 s step, velocity -2.2 and acceleration -10, the next
                // step's velocity is -2.4 and the offset -2.4 * 0.005 = -0.012. Behind gives -2.2
                // * -0.015 = +0.033, back towards the previous state.
                const Vec3 velocity = body.Velocity() + (noted ? noted->acceleration * step : Vec3{});
                offset = velocity * (v.alpha * step);
            } else {
                if (!noted) return;
                offset = noted->after * ((v.alpha - 1) * step);
            }
            // Bodies at rest add no entry; an empty list lets ActiveFor send readers straight to
            // the plain pose.
            if (!(offset == Vec3{})) self._offsets.push_back({&body.GetTransform(), offset});
        },
        &visit);
}

// Offsets are in world space, so they add up along the parent chain without being rotated or
// scaled. One transform may have several entries, from a tween and a body, and they all count.
Vec3 DrawInterpolation::OffsetOf(const Transform& t) const {
    Vec3 sum{};
    if (_offsets.empty()) return sum;
    for (const Transform* at = &t; at; at = at->Parent())
        for (const Offset& o : _offsets)
            if (o.transform == at) sum = sum + o.offset;
    return sum;
}

const DrawInterpolation* DrawInterpolation::ActiveFor(const Transform& t) {
    if (!_active || _active->_offsets.empty() || &t.GetScene() != &_active->_scene) return nullptr;
    return _active;
}

Vec3 DrawInterpolation::DrawnPosition(const Transform& t) {
    const DrawInterpolation* d = ActiveFor(t);
    return d ? t.Position() + d->OffsetOf(t) : t.Position();
}

Mat4 DrawInterpolation::DrawnMatrix(const Transform& t) {
    Mat4 m = t.LocalToWorld();
    if (const DrawInterpolation* d = ActiveFor(t)) {
        const Vec3 o = d->OffsetOf(t);
        // Row 3 holds the translation; rotation and scale stay those of the newest step.
        m.m[3][0] += o.x;
        m.m[3][1] += o.y;
        m.m[3][2] += o.z;
    }
    return m;
}

}  // namespace engine
