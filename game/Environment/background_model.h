// The menu background's model: the prompts' state lives in the player store, so it holds
// nothing.
#pragma once

#include "game/Core/state_type.h"

namespace ToviRunner::Environment {

class BackgroundModel {
public:
    void Initialize(const Core::ObjectList* /*list*/) {}
};

}  // namespace ToviRunner::Environment
