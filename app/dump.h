// The debug dump: the whole visible state of the game as one JSON object on one line.
//
//   {"frame":N,"time":T,"timeScale":S,"state":"MenuState"|"PlayState"|null,
//    "store":{KEY:VALUE,...},"objects":[{"path":...,"active":...,"tag":...,"layer":...,
//    "position":[x,y,z],"scale":[x,y,z],"components":[...], <component summaries>}],
//    "models":{...}}
// Objects are every object, or those at and below PATH; "position" is the world position,
// "scale" the local scale, "active" active in the hierarchy.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "engine/store/player_store.h"

namespace engine {
class Scene;
class SceneObject;
}

namespace app {

// False (with a message) when PATH names no object.
bool Dump(engine::Scene& scene, const engine::PlayerStore& store, std::string_view path,
          nlohmann::ordered_json& out, std::string& error);

nlohmann::ordered_json StoreValueJson(const engine::StoreValue& value);

// `json` as one line of text. Strings that are not valid UTF-8 (a key written into the store
// by another program) are printed with U+FFFD for each bad byte instead of failing the dump.
std::string JsonLine(const nlohmann::ordered_json& json);

}  // namespace app
