// SceneObject: a named node of the scene with a tag, a layer, an active flag, a transform
// and a list of components.
//
// Objects are made by the scene (Scene::CreateObject, or by instantiating a template) and
// are owned by it; destruction is deferred to the end of the frame (Scene::Destroy).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace engine {

class SceneObject final : public Object {
public:
    const std::string& Name() const { return _name; }
    void SetName(std::string_view name);
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string_view tag);
    bool CompareTag(std::string_view tag) const { return _tag == tag; }
    int Layer() const { return _layer; }
    void SetLayer(int layer) {
        if (layer == _layer) return;
        _layer = layer;
        if (_transform) _transform->ListIfWatched();
    }

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    // Runs OnEnable / OnDisable (and a first OnCreate) on every component whose state changes.
    void SetActive(bool active);

    Transform& GetTransform() const { return *_transform; }
    Scene& GetScene() const { return *_scene; }
    // True from Scene::Destroy of this object or of an ancestor until the object is deleted at
    // the end of the frame. Asked of the tree as it stands, so a child moved out of a
    // destroyed object before then survives, and one moved in goes with it.
    bool IsDestroyPending() const override;

    // "Root/Child/Leaf" from the scene root.
    std::string Path() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    // Adds a component made elsewhere (the type registry): its type name, for dumps and
    // templates, and the update steps it overrides.
    Component* AddComponentInstance(std::unique_ptr<Component> component,
                                    const std::string* typeName, UpdateMask mask);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }
    // Changes whenever a component joins or leaves the list: what a reader caching something
    // found in it compares.
    uint32_t ComponentsStamp() const { return _componentsStamp; }

    ~SceneObject() override;

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    friend class TemplateBuilder;
    SceneObject(Scene& scene, std::string_view name);
    static constexpr size_t COMPONENT_ROOM = 4;  // the transform and three more

    void RefreshActiveInHierarchy(bool parentActive);

    Scene* _scene;
    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroyPending = false;  // this object itself was destroyed (see IsDestroyPending)
    // Held back during template instantiation: no lifecycle step runs until the whole tree
    // and its references stand.
    bool _building = false;
    Transform* _transform = nullptr;
    std::vector<std::unique_ptr<Component>> _components;  // [0] is the transform
    uint32_t _componentsStamp = 0;
};

template <class T, class... Args>
T* SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a Component type");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    AddComponentInstance(std::move(owned), detail::componentTypeName<T>, UpdateMaskOf<T>());
    return raw;
}

template <class T>
T* Component::GetComponent() const {
    return _sceneObject->GetComponent<T>();
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : _transform->Children())
        if (T* t = child->GetSceneObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

}  // namespace engine
