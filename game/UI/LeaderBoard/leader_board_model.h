// The leaderboard module's model: the table lives on the server and the sign-in in the
// online backend, so it holds nothing.
#pragma once

#include "game/Core/state_type.h"

namespace ToviRunner::UI {

class LeaderBoardModel {
public:
    void Initialize(const Core::ObjectList* /*list*/) {}
};

}  // namespace ToviRunner::UI
