// The settings module's model: the switches live in the player store, so it holds nothing.
#pragma once

#include "game/Core/state_type.h"

namespace ToviRunner::UI {

class SettingsModel {
public:
    void Initialize(const Core::ObjectList* /*list*/) {}
};

}  // namespace ToviRunner::UI
