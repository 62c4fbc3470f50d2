// Request records: a module that needs values held by others raises an event with a fresh
// record; the handlers fill in what they know, synchronously; the raiser reads it after.
#pragma once

#include <cstdint>

namespace engine {
class Transform;
class Rigidbody;
}  // namespace engine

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

// The power-up module asks the runner for the Hero's transform and rigid body. Filled and
// read within one raise, so plain pointers suffice.
struct RequestHeroInfo {
    engine::Transform* HeroTransform = nullptr;
    engine::Rigidbody* HeroRigidBody = nullptr;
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
