// Request records: a module that needs values held by others raises an event with a fresh
// record; the handlers fill in what they know, synchronously; the raiser reads it after.
#pragma once

#include <cstdint>

namespace ToviRunner::Core {

struct RequestFailPanelInfo {
    int32_t CurrentGold = 0;
    int32_t CurrentScore = 0;
};

// Sent to the runner shortly after wings start; the runner writes whether its last camera
// choice was the static one.
struct CheckCamera {
    bool Static = false;
};

}  // namespace ToviRunner::Core

namespace ToviRunner::UI {

struct RequestPowerUp {
    bool IsStartWings = false;
    bool IsStartDoublePoint = false;
    bool IsStartMagnet = false;
    bool IsStartShoes = false;
};

}  // namespace ToviRunner::UI
