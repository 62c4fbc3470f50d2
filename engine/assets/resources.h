// Resources: authored files under the assets folder, named by resource path.
//
// "GameResources/Canvas/CanvasBoth" names assets/GameResources/Canvas/CanvasBoth.json. Two
// kinds of file share that naming:
//   templates      object trees to instantiate ({"type": "Template", ...}, see template.h);
//   data assets    plain records ({"type": "<registered data type>", ...}).
// Both are parsed once and cached. A missing or bad file is an authoring error: it is logged
// with the path and the load returns nothing; nothing is half-built.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/type_registry.h"

namespace engine {

class SceneObject;
class Scene;
class Transform;

class Resources {
public:
    // The assets folder (default: the one the build was made from).
    static void SetRoot(std::string assetsDir);
    static const std::string& Root();

    // A resource path is relative, '/'-separated names of letters, digits, '_', '-', '.' and
    // ' ', never "." or ".." alone: outside input (a script line) cannot reach other files.
    static bool IsValidPath(std::string_view resourcePath);
    static std::string FilePath(std::string_view resourcePath);

    // The parsed document of a resource, or nullptr (error set).
    static std::shared_ptr<const Json> LoadDocument(std::string_view resourcePath, std::string* error);

    // Reads a template and every template it nests into the document cache, so that its
    // first instantiation in the middle of a run parses nothing. Quiet: a fault is reported
    // when the template is instantiated. False when some document could not be read.
    static bool PreloadTemplate(std::string_view resourcePath);

    // Instantiates the template under `parent` (the scene root when nullptr). On any
    // authoring error it logs the error, builds nothing and returns nullptr.
    static SceneObject* Instantiate(Scene& scene, std::string_view resourcePath,
                                   Transform* parent = nullptr, std::string* error = nullptr);

    // Instantiates a template document that did not come from a file (a scene's entries);
    // `name` stands for the resource path in messages.
    static SceneObject* InstantiateDocument(Scene& scene, const Json& document, std::string_view name,
                                           Transform* parent = nullptr, std::string* error = nullptr);

    // A data asset of registered type T, or nullptr (error logged and set).
    template <class T>
    static std::shared_ptr<const T> Load(std::string_view resourcePath, std::string* error = nullptr) {
        return std::static_pointer_cast<const T>(LoadData(&detail::DATA_TYPE_TAG<T>, resourcePath, error));
    }

    static void ClearCache();
    // Drops one resource from the caches: its file is read again when next asked for.
    static void Forget(std::string_view resourcePath);

private:
    // The asset's "type" names a registered data type, which must read into `typeTag`'s type.
    static std::shared_ptr<const void> LoadData(const void* typeTag, std::string_view resourcePath,
                                                std::string* error);
    static void ReportError(const std::string& message, std::string* error);
};

}  // namespace engine
