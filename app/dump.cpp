/*
 * Builds the debug dump by reading live state: the scene's clock, the current game state, the
 * store's entries, then a walk down the transform tree and the inspector's models. DumpObject does
 * the walk, appending to one flat list, and store values pass through StoreValueJson to keep their
 * JSON type. The caller turns the result into text with JsonLine.
 */
#include "app/dump.h"

#include <charconv>
#include <cstdlib>

#include "engine/assets/project_settings.h"
#include "engine/core/json_float.h"
#include "engine/debug/inspector.h"
#include "engine/scene/scene.h"
#include "game/Core/game_controller.h"

namespace app {

using engine::JsonFloat;
using Json = nlohmann::ordered_json;

Json StoreValueJson(const engine::StoreValue& value) {
    switch (engine::TypeOf(value)) {
        case engine::StoreType::Int: return std::get<int32_t>(value);
        case engine::StoreType::Float: return JsonFloat(std::get<float>(value));
        case engine::StoreType::String: return std::get<std::string>(value);
    }
    // Reached only if the type is none of the three above.
    return nullptr;
}

std::string JsonLine(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {
Json Vec(engine::Vec3 v) { return Json::array({JsonFloat(v.x), JsonFloat(v.y), JsonFloat(v.z)}); }

void DumpObject(const engine::SceneObject& object, Json& list) {
    Json entry = Json::object();
    entry["path"] = object.Path();
    entry["active"] = object.ActiveInHierarchy();
    entry["tag"] = object.Tag();
    entry["layer"] = engine::ProjectSettings::Current().LayerToName(object.Layer());
    entry["position"] = Vec(object.GetTransform().Position());
    entry["scale"] = Vec(object.GetTransform().LocalScale());
    Json components = Json::array();
    for (const auto& c : object.Components()) {
        // The transform is itself in the component list; its position and scale are already
        // written above.
        if (c.get() == &object.GetTransform()) continue;
        components.push_back(c->TypeName());
        // Gets the object's own entry, so summary keys sit beside "path" and "tag", not under a
        // component name.
        c->Summarize(entry);
    }
    entry["components"] = std::move(components);
    // Added before the children are visited, so a parent precedes its descendants in the list.
    list.push_back(std::move(entry));
    for (const engine::Transform* child : object.GetTransform().Children()) DumpObject(child->GetSceneObject(), list);
}
}  // namespace

bool Dump(engine::Scene& scene, const engine::PlayerStore& store, std::string_view path, Json& out,
          std::string& error) {
    const engine::Clock& clock = scene.GetClock();
    out = Json::object();
    out["frame"] = clock.frameCount;
    out["time"] = clock.time;
    out["timeScale"] = JsonFloat(clock.timeScale);
    auto* controller = ToviRunner::Core::GameController::Instance();
    // Null when the controller, its state machine or a current state is absent; the dump then
    // prints null.
    ToviRunner::Core::State* state =
        controller && controller->GameState ? controller->GameState->CurrentState() : nullptr;
    out["state"] = state ? Json(ToviRunner::Core::StateTypeName(state->StateType)) : Json(nullptr);
    Json storeJson = Json::object();
    for (const engine::StoreEntry& e : store.Entries()) storeJson[e.Key] = StoreValueJson(e.Value);
    out["store"] = std::move(storeJson);
    Json objects = Json::array();
    if (path.empty()) {
        for (const engine::SceneObject* root : scene.Roots()) DumpObject(*root, objects);
    } else {
        const engine::SceneObject* at = scene.FindPath(path);
        if (!at) {
            error = "no object at '" + std::string(path) + "'";
            // By now `out` holds the clock, state and store but no objects, so the return value
            // decides whether it is usable.
            return false;
        }
        DumpObject(*at, objects);
    }
    out["objects"] = std::move(objects);
    out["models"] = engine::Inspector::DumpAll();
    return true;
}

}  // namespace app
