// The pieces every screen module shares: the lazily made factory instance, view
// instantiation from the factory's PATH + VIEW_NAME, and the end of a view at its state's end.
//
//   class TotalGoldFactory : public ModuleFactory<TotalGoldFactory> {
//   public:
//       static constexpr const char* PATH = "GameResources/MenuState/TotalGoldMVC/";
//       static constexpr const char* VIEW_NAME = "TotalGoldView";
//       TotalGoldView* CreateTotalGoldView(engine::Transform* parent) {
//           return InstantiateView<TotalGoldView>(PATH, VIEW_NAME, parent);
//       }
//   };
#pragma once

#include <string>
#include <string_view>

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"

namespace ToviRunner::Core {

// Ends a module's view when its state ends: the view's object tree goes at the end of the
// frame, and until then it is inactive, so for the rest of the frame it takes no contacts,
// late passes, animation steps or routines, and the next state, which may begin in this same
// frame, meets none of it. nullptr (a view already gone) does nothing.
inline void EndView(engine::Component* view) {
    if (!view) return;
    engine::SceneObject& root = view->GetSceneObject();
    root.SetActive(false);
    root.GetScene().Destroy(&root);
}

template <class Derived>
class ModuleFactory {
public:
    // The one factory, made the first time it is asked for and never replaced.
    static Derived& Instance() {
        static Derived instance;
        return instance;
    }

protected:
    ModuleFactory() = default;

    // Instantiates PATH + VIEW_NAME under `parent` (the scene root when nullptr) and returns
    // its view component. A missing template or view component is an authoring error: it is
    // logged with the path and nullptr comes back.
    template <class View>
    static View* InstantiateView(std::string_view path, std::string_view viewName, engine::Transform* parent) {
        std::string resource = std::string(path) + std::string(viewName);
        engine::SceneObject* root = engine::Resources::Instantiate(*engine::Scene::Current(), resource, parent);
        if (!root) return nullptr;
        View* view = root->GetComponent<View>();
        if (!view) {
            engine::Log::Error("Template '" + resource + "' has no view component on its root");
            engine::Scene::Current()->DestroyImmediate(root);
        }
        return view;
    }
};

}  // namespace ToviRunner::Core
