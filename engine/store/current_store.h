// The player store the running game reads and writes, chosen once by the composition root.
//
// Until one is installed, an in-memory store stands in, so code and tests that never open a
// file still behave (nothing survives the process, which is what a test wants).
#pragma once

#include "engine/store/player_store.h"

namespace engine::Store {

PlayerStore& Get();
// Installs `store` (owned by the caller, which keeps it alive); nullptr returns to the
// in-memory stand-in.
void Install(PlayerStore* store);

}  // namespace engine::Store
