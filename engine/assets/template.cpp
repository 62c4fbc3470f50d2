// Template instantiation.
//
// A template file is one object tree:
//   {"type": "Template",
//    "name": "HeroView", "active": true, "tag": "Untagged", "layer": "Default",
//    "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],     (local; Euler degrees)
//    "components": [{"type": "HeroView", "enabled": true, "_heroTransform": "Hero"}, ...],
//    "children": [ <object>, ... ]}
// A child may instead be an instance of another template: {"template": "GameResources/...",
// plus any of name, active, tag, layer, position, rotation, scale, components, children},
// whose values override or add to the instance's root. References inside a template are
// paths from that template's own root.
//
// Building happens with every object held back (no lifecycle step runs), then references are
// bound; only when all of that succeeded are the objects created, parents first. On the first
// error the partial tree is deleted unseen and the error names the resource and the place.
#include <unordered_set>

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace engine {

class TemplateBuilder {
public:
    TemplateBuilder(Scene& scene, std::string resourcePath) : _scene(scene) {
        _ctx.resourcePath = std::move(resourcePath);
    }

    SceneObject* Build(const Json& doc, Transform* parent) {
        SceneObject* root = BuildInstance(doc, _ctx.resourcePath, parent);
        if (root && _ctx.error.empty()) BindReferences();
        if (!root || !_ctx.error.empty()) {
            if (root) _scene.DestroyImmediate(root);
            return nullptr;
        }
        for (SceneObject* o : _built) o->_building = false;
        if (root->ActiveInHierarchy()) _scene.CreateTree(*root);
        return root;
    }

    const std::string& Error() const { return _ctx.error; }

private:
    static constexpr int MAX_NESTING = 16;

    SceneObject* BuildInstance(const Json& doc, const std::string& path, Transform* parent) {
        if (!doc.is_object() || !doc.contains("type") || doc["type"] != "Template") {
            _ctx.Fail("'" + path + "' is not a template (its \"type\" must be \"Template\")");
            return nullptr;
        }
        if (++_depth > MAX_NESTING || _open.count(path)) {
            _ctx.Fail("template '" + path + "' contains itself");
            return nullptr;
        }
        _open.insert(path);
        SceneObject* savedRoot = _ctx.root;
        _ctx.root = nullptr;
        SceneObject* root = BuildObject(doc, parent, true);
        _ctx.root = savedRoot;
        _open.erase(path);
        --_depth;
        return root;
    }

    SceneObject* BuildObject(const Json& node, Transform* parent, bool isTemplateRoot) {
        if (!node.is_object()) {
            _ctx.Fail("an object must be a JSON object");
            return nullptr;
        }
        SceneObject* object = nullptr;
        if (node.contains("template")) {
            const Json& ref = node["template"];
            if (!ref.is_string()) {
                _ctx.Fail("\"template\" must be a resource path");
                return nullptr;
            }
            std::string nestedPath = ref.get<std::string>();
            std::string error;
            auto nested = Resources::LoadDocument(nestedPath, &error);
            if (!nested) {
                _ctx.Fail(error);
                return nullptr;
            }
            object = BuildInstance(*nested, nestedPath, parent);
            if (!object) return nullptr;
        } else {
            if (!node.contains("name") || !node["name"].is_string()) {
                _ctx.Fail("an object needs a \"name\"");
                return nullptr;
            }
            object = _scene.CreateObject(node["name"].get<std::string>(), parent);
            object->_building = true;
            _built.push_back(object);
        }
        if (isTemplateRoot && !_ctx.root) _ctx.root = object;
        if (!ApplyObject(node, *object)) return object;
        return object;
    }

    bool ApplyObject(const Json& node, SceneObject& object) {
        const ProjectSettings& settings = ProjectSettings::Current();
        std::string savedWhere = _ctx.where;
        _ctx.where = "object '" + RelativePath(object) + "'";
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& key = it.key();
            const Json& v = it.value();
            if (key == "type" || key == "template" || key == "components" || key == "children") continue;
            if (key == "name") {
                if (!v.is_string()) return _ctx.Fail("\"name\" must be a string");
                object.SetName(v.get<std::string>());
            } else if (key == "active") {
                if (!v.is_boolean()) return _ctx.Fail("\"active\" must be true or false");
                object.SetActive(v.get<bool>());
            } else if (key == "tag") {
                if (!v.is_string() || !settings.HasTag(v.get<std::string>()))
                    return _ctx.Fail("unknown tag " + v.dump());
                object.SetTag(v.get<std::string>());
            } else if (key == "layer") {
                int layer = v.is_string() ? settings.NameToLayer(v.get<std::string>()) : -1;
                if (layer < 0) return _ctx.Fail("unknown layer " + v.dump());
                object.SetLayer(layer);
            } else if (key == "position" || key == "rotation" || key == "scale") {
                Vec3 value;
                if (!LoadFloats(v, &value.x, 3, 3, _ctx)) return false;
                Transform& t = object.GetTransform();
                if (key == "position") t.SetLocalPosition(value);
                if (key == "rotation") t.SetLocalEulerAngles(value);
                if (key == "scale") t.SetLocalScale(value);
            } else {
                return _ctx.Fail("unknown member \"" + key + "\"");
            }
        }
        if (node.contains("components")) {
            const Json& list = node["components"];
            if (!list.is_array()) return _ctx.Fail("\"components\" must be a list");
            for (const Json& c : list)
                if (!AddComponent(c, object)) return false;
        }
        if (node.contains("children")) {
            const Json& list = node["children"];
            if (!list.is_array()) return _ctx.Fail("\"children\" must be a list");
            for (const Json& child : list) {
                BuildObject(child, &object.GetTransform(), false);
                if (!_ctx.error.empty()) return false;
            }
        }
        _ctx.where = savedWhere;
        return true;
    }

    bool AddComponent(const Json& node, SceneObject& object) {
        if (!node.is_object() || !node.contains("type") || !node["type"].is_string())
            return _ctx.Fail("a component needs a \"type\"");
        std::string typeName = node["type"].get<std::string>();
        const ComponentType* type = TypeRegistry::FindComponent(typeName);
        if (!type) return _ctx.Fail("unknown component type '" + typeName + "'");
        Component* c = object.AddComponentInstance(type->create(), &type->name, type->updateMask);
        std::string objectWhere = _ctx.where;
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            _ctx.where = objectWhere + " component '" + typeName + "' field '" + key + "'";
            if (key == "enabled") {
                if (!it.value().is_boolean()) return _ctx.Fail("expected true or false");
                c->SetEnabled(it.value().get<bool>());
                continue;
            }
            const FieldInfo* field = type->FindField(key);
            if (!field) return _ctx.Fail("no such field");
            if (!field->load(*c, it.value(), _ctx)) return false;
        }
        _ctx.where = objectWhere;
        return true;
    }

    void BindReferences() {
        for (auto& ref : _ctx.references) {
            Transform* found = ref.root->GetTransform().Find(ref.path);
            std::string error;
            if (!found) {
                _ctx.error = ref.where + ": reference '" + ref.path + "' names no object";
                return;
            }
            if (!ref.bind(found->GetSceneObject(), ref.index, error)) {
                _ctx.error = ref.where + ": reference '" + ref.path + "' " + error;
                return;
            }
        }
    }

    std::string RelativePath(const SceneObject& object) const {
        // Path from the outermost object being built, for messages.
        std::string path = object.Name();
        for (const Transform* t = object.GetTransform().Parent(); t; t = t->Parent()) {
            if (!t->GetSceneObject()._building) break;
            path = t->GetSceneObject().Name() + "/" + path;
        }
        return path;
    }

    Scene& _scene;
    LoadContext _ctx;
    std::vector<SceneObject*> _built;
    std::unordered_set<std::string> _open;
    int _depth = 0;
};

SceneObject* Resources::Instantiate(Scene& scene, std::string_view resourcePath, Transform* parent,
                                   std::string* error) {
    std::string path(resourcePath);
    std::string loadError;
    auto doc = LoadDocument(path, &loadError);
    if (!doc) {
        ReportError(loadError, error);
        return nullptr;
    }
    return InstantiateDocument(scene, *doc, path, parent, error);
}

SceneObject* Resources::InstantiateDocument(Scene& scene, const Json& document, std::string_view name,
                                           Transform* parent, std::string* error) {
    TemplateBuilder builder(scene, std::string(name));
    SceneObject* root = builder.Build(document, parent);
    if (!root) ReportError("Template '" + std::string(name) + "': " + builder.Error(), error);
    return root;
}

}  // namespace engine
