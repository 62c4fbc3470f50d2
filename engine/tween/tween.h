// Tweens: values that move from a start to an end over seconds of game time, along an easing
// curve: positions, single axes, rotations and scales of transforms, and free floats (a UI
// fill amount, a model's speed) written through a setter.
//
//   Tweens::MoveX(hero, -3.3f, 0.26f).SetUpdate(TweenUpdate::Fixed);
//   Tweens::Scale(panel, 1.0f, 0.5f).SetEase(Ease::OutBack);
//   Tween bar = Tweens::Value(fill, 1.0f, 0.0f, seconds, SetFill).SetEase(Ease::Linear)
//                   .OnComplete([this] { Deactive(); });
//
// Lifecycle of one tween:
//   created   it waits for its first advance (per frame in step 4 of the frame, or per fixed
//             step); it changes nothing yet;
//   delay     it counts down its delay, if it has one;
//   started   it reads its start value from the target now (not at creation), runs OnStart,
//             and from then on writes start..end along its ease each advance, then OnUpdate;
//   complete  at exactly its duration it writes the end value exactly, runs OnComplete and is
//             freed: its handle reads inactive.
// A tween whose target is gone (deleted, or its object destroyed this frame) ends quietly:
// no write and no callback. Killing ends it at once, without callbacks unless asked to
// complete. Scaled tweens stand still while the time scale is 0.
//
// Callbacks may create, kill, pause or restart any tween, their own included. Tweens made
// during an advance first move on the next one. Advancing running tweens allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/math/math.h"
#include "engine/scene/handle.h"
#include "engine/scene/scene.h"
#include "engine/tween/ease.h"

namespace engine {

class Transform;
class TweenManager;

// When a tween advances: with the frame (step 4, by the frame's delta time) or in each fixed
// step (step 2, by FIXED_DELTA_TIME, so it keeps pace with physics).
enum class TweenUpdate : uint8_t { Frame = 0, Fixed = 1 };
// A loop starts over from the start value (Restart) or plays back to it (Yoyo).
enum class LoopType : uint8_t { Restart, Yoyo };

// Names one tween of one scene. Reads inactive once the tween has ended or been killed, or
// once its scene is gone; every operation on an inactive handle does nothing. Setters
// return the handle so they chain.
class Tween {
public:
    Tween() = default;

    bool IsActive() const;
    // Active and not paused (counting its delay as playing).
    bool IsPlaying() const;
    // Seconds played of the current loop, delay excluded; 0 when inactive.
    float Elapsed() const;
    // Seconds of one loop; 0 when inactive.
    float Duration() const;
    explicit operator bool() const { return IsActive(); }
    bool operator==(const Tween&) const = default;

    Tween SetEase(Ease ease) const;
    // Seconds to wait before starting; ignored once the tween has started.
    Tween SetDelay(float seconds) const;
    Tween SetUpdate(TweenUpdate update) const;
    // Advance by unscaled time, so the time scale does not slow or stop it.
    Tween SetUnscaled(bool unscaled = true) const;
    // Plays `loops` times in all (-1: for ever). Ignored once the tween has started.
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
    // The end value is an offset from the start value (for rotations: a turn about the
    // target's own axes from its start rotation). Ignored once the tween has started.
    Tween SetRelative(bool relative = true) const;

    // Once, when the tween starts (after its delay).
    Tween OnStart(std::function<void()> callback) const;
    // After every write.
    Tween OnUpdate(std::function<void()> callback) const;
    // Once, after the end value is written; the tween is still active inside the callback
    // (Restart there keeps it alive) and freed after it.
    Tween OnComplete(std::function<void()> callback) const;

    void Pause() const;
    void Play() const;
    // Back to its start: the start value is written at once (if it had started; the start
    // value read then is kept), then it plays again, delay included, loops reset.
    void Restart(bool includeDelay = true) const;
    // Ends it now. With `complete`, the end value is written and OnComplete runs first.
    void Kill(bool complete = false) const;

private:
    friend class TweenManager;
    Tween(uint32_t manager, uint32_t managerGeneration, uint32_t index, uint32_t generation)
        : _manager(manager), _managerGeneration(managerGeneration), _index(index), _generation(generation) {}
    TweenManager* Manager() const;

    uint32_t _manager = 0;
    uint32_t _managerGeneration = 0;
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

// What a transform tween writes.
enum class TweenProperty : uint8_t {
    Position, PositionX, PositionY, PositionZ,
    LocalPosition, LocalPositionX, LocalPositionY, LocalPositionZ,
    Rotation, LocalRotation,  // the end given as Euler degrees; slerped, the short way round
    LocalScale,
};

struct TweenSlot;

// The scene's tweens, in a pool of reusable slots: `scene.System<TweenManager>()`. Game code
// uses the Tweens functions below, which find the manager from their target's scene.
class TweenManager final : public SceneSystem {
public:
    explicit TweenManager(Scene&);
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    static TweenManager& Of(Scene& scene) { return scene.System<TweenManager>(); }

    int Order() const override { return 200; }
    void FixedStep(Scene& scene, float dt) override;
    void Frame(Scene& scene) override;

    // A tween of a transform's `property` to `to` (a position, an axis value in `to.x`,
    // Euler degrees, or a scale).
    Tween TweenTransform(Transform& target, TweenProperty property, Vec3 to, float seconds);
    // A float written through `set` each step. The start is `from`, or `get()` read when the
    // tween starts if `get` is set. With a `target`, the tween lives only as long as it does
    // (and its object is not being destroyed), and Kill(target) ends it.
    Tween TweenFloat(const Object* target, std::function<float()> get, float from,
                     std::function<void(float)> set, float to, float seconds);

    // Ends every tween of `target`; a scene object also takes those of its components.
    // Returns how many ended.
    int Kill(const Object& target, bool complete = false);
    void KillAll();
    // Tweens not yet ended. One whose target was deleted leaves at its next advance.
    size_t ActiveCount() const { return _activeCount; }

    // How far the fixed-step tweens of transform positions would move their targets if
    // `ahead` seconds more of fixed steps ran (negative: how far the last `-ahead` seconds
    // moved them), as world-space offsets: visit(context, transform, offset) once per tween.
    // Reads the tweens, writes nothing; drawing uses it to place things between steps.
    using MotionVisitor = void (*)(void* context, Transform& target, Vec3 offset);
    void FixedMotions(float ahead, MotionVisitor visit, void* context) const;

private:
    friend class Tween;
    struct ListEntry {
        uint32_t index;
        uint32_t ticket;  // matches the slot's ticket while this entry is its listing
    };

    TweenSlot& SlotAt(uint32_t index) const;
    TweenSlot* Resolve(const Tween& t) const;
    Tween Allocate(TweenSlot*& out);
    void List(uint32_t index, TweenSlot& s);
    void Advance(TweenUpdate update, float scaledDt, float unscaledDt);
    void Step(uint32_t index, float scaledDt, float unscaledDt);
    bool TargetAlive(const TweenSlot& s) const;
    // Reads the start value (the getter, for floats) and settles relative ends.
    void Begin(uint32_t index, TweenSlot& s);
    void Write(uint32_t index, TweenSlot& s, float eased);
    void WriteEnd(uint32_t index, TweenSlot& s);
    // Runs one of the slot's callbacks; false if the tween was killed, restarted or paused
    // by it, so the caller must not go on with this step.
    bool Invoke(uint32_t index, std::function<void()> TweenSlot::*callback);
    void Complete(uint32_t index);
    void KillSlot(uint32_t index, bool complete);
    void Release(uint32_t index);
    void SetCallback(const Tween& t, int which, std::function<void()> callback);
    void EndBusy(uint32_t index);

    // Handles name their manager by its place in a process-wide table, so a handle that
    // outlives its scene reads inactive instead of dangling.
    uint32_t _registryIndex = 0;
    uint32_t _registryGeneration = 0;

    // Slots live in fixed-size chunks so their addresses never move: a callback that makes
    // tweens cannot pull a slot out from under the step that called it.
    std::vector<std::unique_ptr<TweenSlot[]>> _chunks;
    uint32_t _slotCount = 0;
    uint32_t _freeHead = UINT32_MAX;
    uint32_t _nextTicket = 1;
    size_t _activeCount = 0;
    // Live tweens by update kind, in the order they were made; killed tweens leave stale
    // entries that the next advance of that list removes.
    std::vector<ListEntry> _lists[2];
    bool _stale[2] = {false, false};
    // Callbacks set on a tween from inside one of its own callbacks, applied once it returns.
    struct DeferredCallback {
        uint32_t index;
        uint32_t generation;
        int which;
        std::function<void()> callback;
    };
    std::vector<DeferredCallback> _deferred;
};

namespace Tweens {

namespace detail {
TweenManager& ManagerOf(const Transform& t);
}

// Positions (world or local), whole or one axis; the other axes are left to whoever else
// moves them.
inline Tween Move(Transform& t, Vec3 to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::Position, to, s); }
inline Tween MoveX(Transform& t, float to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::PositionX, {to, 0, 0}, s); }
inline Tween MoveY(Transform& t, float to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::PositionY, {to, 0, 0}, s); }
inline Tween MoveZ(Transform& t, float to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::PositionZ, {to, 0, 0}, s); }
inline Tween LocalMove(Transform& t, Vec3 to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::LocalPosition, to, s); }
inline Tween LocalMoveX(Transform& t, float to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::LocalPositionX, {to, 0, 0}, s); }
inline Tween LocalMoveY(Transform& t, float to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::LocalPositionY, {to, 0, 0}, s); }
inline Tween LocalMoveZ(Transform& t, float to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::LocalPositionZ, {to, 0, 0}, s); }
// World or local rotation to Euler angles (degrees), by the shortest turn.
inline Tween Rotate(Transform& t, Vec3 eulerTo, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::Rotation, eulerTo, s); }
inline Tween LocalRotate(Transform& t, Vec3 eulerTo, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::LocalRotation, eulerTo, s); }
// Local scale.
inline Tween Scale(Transform& t, Vec3 to, float s) { return detail::ManagerOf(t).TweenTransform(t, TweenProperty::LocalScale, to, s); }
inline Tween Scale(Transform& t, float to, float s) { return Scale(t, Vec3{to, to, to}, s); }

// Free floats, in the current scene: from..to, each step passed to `onStep`; or from `get()`
// (read when the tween starts) to `to`, written through `set`.
Tween Float(float from, float to, float seconds, std::function<void(float)> onStep);
Tween Float(std::function<float()> get, std::function<void(float)> set, float to, float seconds);
// The same, ending with `target` (a scene object or component; nullptr: none), in its scene.
Tween Float(const Object* target, float from, float to, float seconds, std::function<void(float)> onStep);
Tween Float(const Object* target, std::function<float()> get, std::function<void(float)> set,
            float to, float seconds);

// A float property of a scene object (a fill amount): `set(target, value)` each step, never
// once the target is gone; `get(target)` reads the start value.
template <class T, class Set>
Tween Value(T& target, float from, float to, float seconds, Set set) {
    static_assert(std::is_base_of_v<Object, T>, "the target of a value tween is a scene object");
    T* p = &target;
    return Float(&target, from, to, seconds, [p, set](float v) { set(*p, v); });
}
template <class T, class Get, class Set>
Tween Value(T& target, Get get, Set set, float to, float seconds) {
    static_assert(std::is_base_of_v<Object, T>, "the target of a value tween is a scene object");
    T* p = &target;
    return Float(&target, [p, get]() -> float { return get(*p); }, [p, set](float v) { set(*p, v); },
                 to, seconds);
}

// Ends every tween of `target` (a scene object also takes those of its components), in its
// scene; returns how many ended.
int Kill(const Object& target, bool complete = false);
// Tweens not yet ended in the current scene.
size_t ActiveCount();

}  // namespace Tweens

}  // namespace engine
