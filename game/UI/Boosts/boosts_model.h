// The boosts module's model: the record and the purchases live with the boost buttons, so it
// holds nothing.
#pragma once

#include "game/Core/state_type.h"

namespace ToviRunner::UI {

class BoostsModel {
public:
    void Initialize(const Core::ObjectList& /*list*/) {}
};

}  // namespace ToviRunner::UI
