// The total-gold module's model: the amount lives in the player store, so it holds nothing.
#pragma once

#include "game/Core/state_type.h"

namespace ToviRunner::UI {

class TotalGoldModel {
public:
    void Initialize(const Core::ObjectList* /*list*/) {}
};

}  // namespace ToviRunner::UI
