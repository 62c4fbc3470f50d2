#pragma once

namespace ToviRunner {

// Registers the game's component and data types with the engine's type registry (once, at
// start-up, after the engine's own).
void RegisterGameTypes();

}  // namespace ToviRunner
