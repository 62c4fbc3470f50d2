#include "engine/scene/scene_object.h"

#include "engine/scene/scene.h"
#include "engine/scene/spare_lists.h"

namespace engine {

SceneObject::SceneObject(Scene& scene, std::string_view name) : _scene(&scene) {
    SetName(name);
    // The transform has no lifecycle of its own: it is born created, started and live.
    static const std::string transformName = "Transform";
    auto transform = std::make_unique<Transform>();
    _transform = transform.get();
    _transform->_sceneObject = this;
    _transform->_typeName = &transformName;
    _transform->_created = _transform->_started = _transform->_live = true;
    // Room for the few components an object carries (a track piece: a mesh, a collider and a
    // sound), so adding them does not grow the list step by step.
    detail::SpareLists<std::unique_ptr<Component>>::Take(_components);
    _components.reserve(COMPONENT_ROOM);
    _components.push_back(std::move(transform));
}

SceneObject::~SceneObject() {
    // First to last, as the list's own destruction would.
    _components.clear();
    detail::SpareLists<std::unique_ptr<Component>>::Give(_components);
    detail::SpareStrings::Give(_name);
    detail::SpareStrings::Give(_tag);
}

void SceneObject::SetName(std::string_view name) {
    detail::SpareStrings::Fit(_name, name.size());
    _name.assign(name);
}

void SceneObject::SetTag(std::string_view tag) {
    detail::SpareStrings::Fit(_tag, tag.size());
    _tag.assign(tag);
}

std::string SceneObject::Path() const {
    std::string path = _name;
    for (const Transform* t = _transform->Parent(); t; t = t->Parent())
        path = t->GetSceneObject().Name() + "/" + path;
    return path;
}

bool SceneObject::IsDestroyPending() const {
    for (const Transform* t = _transform; t; t = t->Parent())
        if (t->GetSceneObject()._destroyPending) return true;
    return false;
}

Component* SceneObject::AddComponentInstance(std::unique_ptr<Component> component, const std::string* typeName,
                              UpdateMask mask) {
    Component* c = component.get();
    c->_sceneObject = this;
    c->_typeName = typeName;
    c->_updateMask = mask;
    detail::SpareLists<std::unique_ptr<Component>>::MakeRoom(_components);
    _components.push_back(std::move(component));
    ++_componentsStamp;
    if (!_building && _activeInHierarchy && !IsDestroyPending()) _scene->ActivateComponent(*c);
    return c;
}

void SceneObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    Transform* parent = _transform->Parent();
    RefreshActiveInHierarchy(parent ? parent->GetSceneObject().ActiveInHierarchy() : true);
}

void SceneObject::RefreshActiveInHierarchy(bool parentActive) {
    bool now = parentActive && _activeSelf;
    if (now == _activeInHierarchy) return;  // unchanged here means unchanged below
    _activeInHierarchy = now;
    if (!_building) {
        if (now)
            _scene->ActivateComponents(*this);
        else
            _scene->DeactivateComponents(*this);
    }
    // By index, and checking this object again after each step: an OnEnable or OnDisable may
    // add children, or flip this object back, in which case that nested call has settled the
    // rest of the subtree.
    const std::vector<Transform*>& children = _transform->Children();
    for (size_t i = 0; i < children.size(); ++i) {
        if (_activeInHierarchy != now) return;
        children[i]->GetSceneObject().RefreshActiveInHierarchy(now);
    }
}

}  // namespace engine
