// Components: the behaviour attached to a scene object, with the engine's lifecycle steps.
//
// Lifecycle of one component, in the order the scene calls it:
//   OnCreate   once, when its object is first active in the hierarchy (at instantiation
//              for an active object, else when it is first activated);
//   OnEnable   each time it becomes enabled and its object active (right after OnCreate too);
//   Start      once, at the beginning of the first frame in which it is enabled and active;
//   FixedUpdate / Update / LateUpdate   every fixed step / frame while enabled and active;
//   OnDisable  each time it stops being enabled and active (also before destruction);
//   OnDestroy  once, when it is deleted, if it was ever created.
// A type takes part in the per-frame steps only if it overrides them, so ten thousand idle
// components cost nothing per frame.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "engine/scene/handle.h"

namespace engine {

class SceneObject;
class Transform;
class Scene;
class Collider;
struct Collision;
struct RoutineHandle;
class Routine;

enum class UpdateStep : uint8_t { Fixed = 0, Frame = 1, Late = 2 };
constexpr int UPDATE_STEP_COUNT = 3;

// Bit per UpdateStep that a component type overrides (see ComponentTraits).
using UpdateMask = uint8_t;

class Component : public Object {
public:
    ~Component() override = default;

    SceneObject& GetSceneObject() const { return *_sceneObject; }
    Transform& GetTransform() const;
    Scene& GetScene() const;

    // Type name as registered for templates and shown in dumps ("" if unregistered).
    const std::string& TypeName() const { return *_typeName; }

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    // True from Scene::Destroy of this component or of its object (or an ancestor) until it
    // is deleted at the end of the frame.
    bool IsDestroyPending() const override;

    template <class T>
    T* GetComponent() const;

    // Routines hosted by this component; they end when the host's object is destroyed or
    // deactivated, or when stopped here.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Adds this component's debug summary ("text", "fill", "enabled", ...) to a dump entry.
    virtual void Summarize(nlohmann::ordered_json& /*out*/) const {}

    // Collision and trigger contacts, delivered after the fixed step that found them.
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}

    // Lifecycle steps, called by the scene only. Public so the update mask can see which
    // ones a type overrides; a component never calls them on another.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

protected:
    Component() = default;

private:
    friend class SceneObject;
    friend class Scene;

    SceneObject* _sceneObject = nullptr;
    const std::string* _typeName = nullptr;
    UpdateMask _updateMask = 0;
    bool _enabled = true;
    bool _created = false;
    bool _started = false;
    bool _startQueued = false;
    bool _live = false;
    bool _destroyQueued = false;  // enabled and active, as last told: OnEnable/OnDisable pairing
    int32_t _updateSlot[UPDATE_STEP_COUNT] = {-1, -1, -1};
};

namespace detail {
inline const std::string EMPTY_TYPE_NAME;
// The registered name of a component type (set by the type registry), for AddComponent<T>.
template <class T>
inline const std::string* componentTypeName = &EMPTY_TYPE_NAME;
}  // namespace detail

// Which update steps a component type overrides, found at compile time.
template <class T>
constexpr UpdateMask UpdateMaskOf() {
    UpdateMask m = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
        m |= 1u << static_cast<int>(UpdateStep::Fixed);
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>)
        m |= 1u << static_cast<int>(UpdateStep::Frame);
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
        m |= 1u << static_cast<int>(UpdateStep::Late);
    return m;
}

}  // namespace engine
