// The high-score module's model: the score lives in the player store, so it holds nothing.
#pragma once

#include "game/Core/state_type.h"

namespace ToviRunner::UI {

class HighScoreModel {
public:
    void Initialize(const Core::ObjectList* /*list*/) {}
};

}  // namespace ToviRunner::UI
