// The tap-to-start module's model: starting is a state switch, so it holds nothing.
#pragma once

#include "game/Core/state_type.h"

namespace ToviRunner::UI {

class TapStartModel {
public:
    void Initialize(const Core::ObjectList* /*list*/) {}
};

}  // namespace ToviRunner::UI
