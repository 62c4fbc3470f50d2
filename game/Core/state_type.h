#pragma once

#include <any>
#include <cstdint>
#include <vector>

namespace ToviRunner::Core {

enum class StateType : int32_t { MenuState = 0, PlayState = 1 };

constexpr const char* StateTypeName(StateType type) {
    return type == StateType::MenuState ? "MenuState" : "PlayState";
}

// The untyped argument list handed along a state switch and to models' Initialize. A switch
// passes either an empty list or none (nullptr); no state reads it.
using ObjectList = std::vector<std::any>;

}  // namespace ToviRunner::Core
