// Named live state for the debug dump: plain-object models have no scene object to be found
// by, so they register a writer of their state here while they live.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace engine::Inspector {

using Writer = std::function<void(nlohmann::ordered_json& out)>;

// `owner` identifies the registration for Unregister; a later registration under the same
// name replaces the earlier one in the dump (the newest model of its kind is the live one).
void Register(const void* owner, std::string name, Writer writer);
void Unregister(const void* owner);
// {"HeroModel": {...}, ...}
nlohmann::ordered_json DumpAll();

}  // namespace engine::Inspector
