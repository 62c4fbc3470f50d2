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
#include <memory>

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace engine {

namespace {

// What a build keeps while it runs. Instantiation happens all through a run (track sections,
// coin trails), so a finished build leaves its lists' storage to the next one. A build may
// begin inside another (a component's OnCreate instantiating), hence one set per depth.
struct BuildScratch {
    // Every object the build creates, nested templates included, so that Build can release them
    // all in one pass.
    std::vector<SceneObject*> built;
    std::vector<std::string_view> open;  // the template paths being built, innermost last
    std::vector<LoadContext::PendingReference> references;
};

// Depth counts the builders alive now. Levels past it are idle but keep their vectors' capacity.
struct ScratchStack {
    // Held by pointer because a running builder keeps a reference to its level while a build
    // started inside it may make this vector grow and move its elements.
    std::vector<std::unique_ptr<BuildScratch>> levels;
    size_t depth = 0;
};

ScratchStack& Scratches() {
    static ScratchStack stack;
    return stack;
}

}  // namespace

// Builds one tree for one call and gives its scratch level back when destroyed, so builders must
// end in the reverse order of their start. BuildInstance opens a template, BuildObject makes or
// nests each object, ApplyObject fills it in and comes back to BuildObject for the children. A
// failure travels in _ctx.error and not in the returned pointers, since an object that was made is
// returned even when filling it in failed.
class TemplateBuilder {
public:
    TemplateBuilder(Scene& scene, std::string_view resourcePath) : _scene(scene), _scratch(Acquire()) {
        _ctx.resourcePath = resourcePath;
        // The loaders add to the list in _ctx, so it borrows the level's storage for the length of
        // the build.
        _ctx.references.swap(_scratch.references);
    }
    ~TemplateBuilder() {
        // Cleared before the swap, so the level gets back an empty list that still has its
        // capacity.
        _ctx.references.clear();
        _ctx.references.swap(_scratch.references);
        _scratch.built.clear();
        _scratch.open.clear();
        // Last, once the lists are empty again: from here the next builder may take this level.
        --Scratches().depth;
    }
    // A copy would give the same level back twice.
    TemplateBuilder(const TemplateBuilder&) = delete;
    TemplateBuilder& operator=(const TemplateBuilder&) = delete;

    SceneObject* Build(const Json& doc, Transform* parent) {
        SceneObject* root = BuildInstance(doc, _ctx.resourcePath, parent);
        // References wait until the whole tree stands, because a path may name an object that
        // comes later in the file.
        if (root && _ctx.error.empty()) BindReferences();
        if (!root || !_ctx.error.empty()) {
            // A null root means that no object was made at all. With an error and a root, deleting
            // the root takes the partial tree with it.
            if (root) _scene.DestroyImmediate(root);
            return nullptr;
        }
        // The marks come off the whole tree before the first lifecycle step, so a build started
        // from an OnCreate sees these objects as finished and ends its message paths below them.
        for (SceneObject* o : _scratch.built) o->_building = false;
        // An inactive root, or one under an inactive parent, is returned without being created
        // here. A build begun inside this call takes the next scratch level, as this builder is
        // still alive.
        if (root->ActiveInHierarchy()) _scene.CreateTree(*root);
        return root;
    }

    const std::string& Error() const { return _ctx.error; }

    // Path from the outermost object being built, for messages.
    static std::string RelativePath(const SceneObject& object) {
        std::string path = object.Name();
        for (const Transform* t = object.GetTransform().Parent(); t; t = t->Parent()) {
            // The first parent that is not being built belongs to the scene around the template.
            // With a root Coin placed under a live Track, its child Mesh reads as "Coin/Mesh".
            if (!t->GetSceneObject()._building) break;
            path = t->GetSceneObject().Name() + "/" + path;
        }
        return path;
    }

private:
    // The outermost template counts as level 1, so 16 may be open at once and the 17th fails.
    static constexpr int MAX_NESTING = 16;

    static BuildScratch& Acquire() {
        ScratchStack& stack = Scratches();
        if (stack.depth == stack.levels.size()) stack.levels.push_back(std::make_unique<BuildScratch>());
        return *stack.levels[stack.depth++];
    }

    // Looks only at templates still open around this one. The same template used twice side by
    // side is fine, since the first use is taken off the list before the second begins.
    bool IsOpen(std::string_view path) const {
        for (std::string_view p : _scratch.open)
            if (p == path) return true;
        return false;
    }

    // Builds the template in doc under parent. The path is kept as a view while the template is
    // open, so the caller must keep its text alive until this returns.
    SceneObject* BuildInstance(const Json& doc, std::string_view path, Transform* parent) {
        // A document that is not an object gets end() here, so the test below covers it as well as
        // a missing "type".
        auto type = doc.is_object() ? doc.find("type") : doc.end();
        if (type == doc.end() || !type->is_string() || type->get_ref<const std::string&>() != "Template") {
            _ctx.Fail("'" + std::string(path) + "' is not a template (its \"type\" must be \"Template\")");
            return nullptr;
        }
        if (++_depth > MAX_NESTING || IsOpen(path)) {
            _ctx.Fail("template '" + std::string(path) + "' contains itself");
            return nullptr;
        }
        _scratch.open.push_back(path);
        // Each template resolves reference paths from its own root. The outer root is put aside
        // while the inner one is built and comes back afterwards, so values that the outer file
        // sets on the instance resolve from the outer root again.
        SceneObject* savedRoot = _ctx.root;
        _ctx.root = nullptr;
        SceneObject* root = BuildObject(doc, parent, true);
        _ctx.root = savedRoot;
        _scratch.open.pop_back();
        --_depth;
        return root;
    }

    // Makes one object, or builds the nested template that stands in its place, then applies the
    // node's own members to it. Returns null only when there is no object to hand back.
    SceneObject* BuildObject(const Json& node, Transform* parent, bool isTemplateRoot) {
        if (!node.is_object()) {
            _ctx.Fail("an object must be a JSON object");
            return nullptr;
        }
        SceneObject* object = nullptr;
        if (auto ref = node.find("template"); ref != node.end()) {
            if (!ref->is_string()) {
                _ctx.Fail("\"template\" must be a resource path");
                return nullptr;
            }
            const std::string& nestedPath = ref->get_ref<const std::string&>();
            std::string error;
            auto nested = Resources::LoadDocument(nestedPath, &error);
            if (!nested) {
                _ctx.Fail(error);
                return nullptr;
            }
            // The nested template is complete, with its own values, before ApplyObject below lays
            // this node's values over it. Its objects were marked and listed by the inner call, so
            // they are not added to the list again here.
            object = BuildInstance(*nested, nestedPath, parent);
            if (!object) return nullptr;
        } else {
            auto name = node.find("name");
            if (name == node.end() || !name->is_string()) {
                _ctx.Fail("an object needs a \"name\"");
                return nullptr;
            }
            object = _scene.CreateObject(name->get_ref<const std::string&>(), parent);
            // Set before any component is attached, because the mark is what holds the object back
            // and what RelativePath follows upwards.
            object->_building = true;
            _scratch.built.push_back(object);
        }
        // Must precede ApplyObject, whose loaders record references against this root. When a
        // template's root is itself an instance, the one object serves as root of both templates.
        if (isTemplateRoot && !_ctx.root) _ctx.root = object;
        // The result can be ignored: the error is in _ctx, and the object must still be returned
        // so that Build can delete the tree.
        ApplyObject(node, *object);
        return object;
    }

    // Applies plain members first, then components, then children, whatever their order in the
    // file. Members that are absent leave the object as it is, which is how an instance keeps the
    // nested template's values.
    bool ApplyObject(const Json& node, SceneObject& object) {
        const ProjectSettings& settings = ProjectSettings::Current();
        // Applying a child moves the place used in messages, so each call puts back its parent's
        // place when it is done.
        const LoadContext::Where saved = _ctx.where;
        _ctx.where = {&object, nullptr, nullptr};
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& key = it.key();
            const Json& v = it.value();
            // The first two were dealt with by the callers, the lists follow after this loop. Any
            // other unknown key is an error, so a misspelt member does not pass unnoticed.
            if (key == "type" || key == "template" || key == "components" || key == "children") continue;
            if (key == "name") {
                if (!v.is_string()) return _ctx.Fail("\"name\" must be a string");
                object.SetName(v.get_ref<const std::string&>());
            } else if (key == "active") {
                if (!v.is_boolean()) return _ctx.Fail("\"active\" must be true or false");
                object.SetActive(v.get<bool>());
            } else if (key == "tag") {
                if (!v.is_string() || !settings.HasTag(v.get_ref<const std::string&>()))
                    return _ctx.Fail("unknown tag " + v.dump());
                object.SetTag(v.get_ref<const std::string&>());
            } else if (key == "layer") {
                // A value that is not a string becomes -1 and so shares the message for an unknown
                // name.
                int layer = v.is_string() ? settings.NameToLayer(v.get_ref<const std::string&>()) : -1;
                if (layer < 0) return _ctx.Fail("unknown layer " + v.dump());
                object.SetLayer(layer);
            } else if (key == "position" || key == "rotation" || key == "scale") {
                Vec3 value;
                // Writes three floats from value.x onwards, so it relies on x, y and z lying next
                // to each other in Vec3.
                if (!LoadFloats(v, &value.x, 3, 3, _ctx)) return false;
                Transform& t = object.GetTransform();
                if (key == "position") t.SetLocalPosition(value);
                if (key == "rotation") t.SetLocalEulerAngles(value);
                if (key == "scale") t.SetLocalScale(value);
            } else {
                return _ctx.Fail("unknown member \"" + key + "\"");
            }
        }
        if (auto list = node.find("components"); list != node.end()) {
            if (!list->is_array()) return _ctx.Fail("\"components\" must be a list");
            // On an instance these are new components beside those the nested template gave it;
            // they do not change the existing ones.
            for (const Json& c : *list)
                if (!AddComponent(c, object)) return false;
        }
        if (auto list = node.find("children"); list != node.end()) {
            if (!list->is_array()) return _ctx.Fail("\"children\" must be a list");
            for (const Json& child : *list) {
                BuildObject(child, &object.GetTransform(), false);
                // The error is tested and not the returned pointer, because a child whose members
                // failed to apply is still returned.
                if (!_ctx.error.empty()) return false;
            }
        }
        _ctx.where = saved;
        return true;
    }

    // Attaches a new component of the named type, then loads its fields in file order. Fields not
    // named keep the values the constructor gave them.
    bool AddComponent(const Json& node, SceneObject& object) {
        auto typeIt = node.is_object() ? node.find("type") : node.end();
        if (!node.is_object() || typeIt == node.end() || !typeIt->is_string())
            return _ctx.Fail("a component needs a \"type\"");
        const std::string& typeName = typeIt->get_ref<const std::string&>();
        const ComponentType* type = TypeRegistry::FindComponent(typeName);
        if (!type) return _ctx.Fail("unknown component type '" + typeName + "'");
        // The name is passed by address. The registry holds each type through its own pointer, so
        // that address stays good when more types are registered.
        Component* c = object.AddComponentInstance(type->create(), &type->name, type->updateMask);
        const LoadContext::Where objectWhere = _ctx.where;
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            // Set for each member before its value is looked at, so that short messages such as
            // "no such field" can be placed.
            _ctx.where = {objectWhere.object, &type->name, &key};
            // Handled ahead of the field lookup, so a reflected field called "enabled" would never
            // be loaded from a file.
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

    // Resolves each recorded path from the root of the template it was written in and stops at the
    // first failure. For example "Hero" in the HeroView template is looked up from the HeroView
    // object, wherever that instance sits in the larger tree.
    void BindReferences() {
        for (auto& ref : _ctx.references) {
            Transform* found = ref.root->GetTransform().Find(ref.path);
            std::string error;
            if (!found) {
                // Uses the place stored with the reference, since _ctx.where has moved on by the
                // time binding starts.
                _ctx.error = LoadContext::Describe(ref.where) + ": reference '" + std::string(ref.path) + "' names no object";
                return;
            }
            if (!ref.bind(ref.slot, found->GetSceneObject(), ref.index, error)) {
                _ctx.error = LoadContext::Describe(ref.where) + ": reference '" + std::string(ref.path) + "' " + error;
                return;
            }
        }
    }

    Scene& _scene;
    BuildScratch& _scratch;
    LoadContext _ctx;
    int _depth = 0;
};

// Gives for example "object 'HeroView' component 'HeroView' field '_heroTransform'", leaving out
// the parts that are null. The path is cut at the template's root only while the objects are still
// marked as being built.
std::string LoadContext::Describe(const Where& where) {
    if (!where.object) return {};
    std::string text = "object '" + TemplateBuilder::RelativePath(*where.object) + "'";
    if (where.component) text += " component '" + *where.component + "'";
    if (where.field) text += " field '" + *where.field + "'";
    return text;
}

namespace {

// Loads the documents that a node and its children name, and those that these name in turn,
// without making any objects. Only entering another document raises the depth; children stay at
// their parent's. Malformed nodes count as fine here and are left for the build to report.
bool PreloadNested(const Json& node, int depth) {
    // Deeper than any template may nest (a template that contains itself stops here too).
    if (depth > 16) return false;
    bool ok = true;
    if (node.is_object()) {
        if (auto ref = node.find("template"); ref != node.end() && ref->is_string()) {
            std::string error;
            auto nested = Resources::LoadDocument(ref->get_ref<const std::string&>(), &error);
            ok = nested && PreloadNested(*nested, depth + 1);
        }
        // The call stands before "&& ok" so that the remaining children are still loaded after one
        // has failed.
        if (auto children = node.find("children"); children != node.end() && children->is_array())
            for (const Json& child : *children) ok = PreloadNested(child, depth) && ok;
    }
    return ok;
}

}  // namespace

// False when the document or one nested in it could not be loaded. The messages are dropped;
// Instantiate reports them when the template is used.
bool Resources::PreloadTemplate(std::string_view resourcePath) {
    std::string error;
    auto doc = LoadDocument(resourcePath, &error);
    return doc && PreloadNested(*doc, 0);
}

SceneObject* Resources::Instantiate(Scene& scene, std::string_view resourcePath, Transform* parent,
                                   std::string* error) {
    std::string loadError;
    // Held until the build is over, because the builder works on this document by reference.
    auto doc = LoadDocument(resourcePath, &loadError);
    if (!doc) {
        ReportError(loadError, error);
        return nullptr;
    }
    return InstantiateDocument(scene, *doc, resourcePath, parent, error);
}

SceneObject* Resources::InstantiateDocument(Scene& scene, const Json& document, std::string_view name,
                                           Transform* parent, std::string* error) {
    // The name serves in messages and also as the first open path, so a document that nests a
    // template of that same name is refused as containing itself.
    TemplateBuilder builder(scene, name);
    SceneObject* root = builder.Build(document, parent);
    if (!root) ReportError("Template '" + std::string(name) + "': " + builder.Error(), error);
    return root;
}

}  // namespace engine
