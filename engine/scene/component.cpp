/*
 * Reaches the scene and its routines through the owning object, which must be set before these
 * calls, and turns changes of the enabled flag into lifecycle steps.
 */
#include "engine/scene/component.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"

namespace engine {

Transform& Component::GetTransform() const { return _sceneObject->GetTransform(); }

Scene& Component::GetScene() const { return _sceneObject->GetScene(); }

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    SceneObject& go = *_sceneObject;
    // While the object is being built or destroyed only the flag changes; no lifecycle step runs
    // from here.
    if (go._building || go.IsDestroyPending()) return;
    if (enabled && go.ActiveInHierarchy())
        go.GetScene().ActivateComponent(*this);
    else if (!enabled && _live) {
        // Cleared before OnDisable, so code called from there already finds the component not
        // live.
        _live = false;
        OnDisable();
        go.GetScene().OnComponentDead(*this);
    }
}

bool Component::IsDestroyPending() const { return _destroyQueued || _sceneObject->IsDestroyPending(); }

bool Component::IsActiveAndEnabled() const { return _enabled && _sceneObject->ActiveInHierarchy(); }

RoutineHandle Component::StartRoutine(Routine routine) {
    return GetScene().Routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { GetScene().Routines().Stop(handle); }

void Component::StopAllRoutines() { GetScene().Routines().StopAll(*this); }

}  // namespace engine
