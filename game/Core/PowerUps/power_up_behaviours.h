// The five power-up behaviours: how each effect reaches the Hero and the track.
//
//   wings          lift the Hero to y 10 above a coin trail, gravity off; pause the shoes
//   shoes          jump power 15, and a sweep that pulls up what lies below the Hero
//   magnet         a sweep that pulls in the coins around the Hero
//   double points  score multiplier 2
//   trampoline     (the special) a pure upward impulse of 30 over a group of coins; none
//                  while the wings hold the Hero up
//
// The power-up model creates, initialises, activates, pauses and updates them; they reach
// the rest of the game only through the model. Their scene references are weak handles, so
// a behaviour whose run has gone acts on nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/math/math.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"
#include "game/Core/state_type.h"

namespace engine {
class Collider;
class Rigidbody;
class SceneObject;
class Transform;
}  // namespace engine

namespace ToviRunner::Core {

class PowerUpModel;

class IBehaviour {
public:
    virtual ~IBehaviour() = default;
    virtual void Initialize(const ObjectList& list) = 0;
    virtual void Active() = 0;
    virtual void Deactive() = 0;
    virtual void Update() = 0;

    // _isStart: activated and its timer has not run out. _isActive: its per-frame effect runs.
    bool IsStart() const { return _isStart; }
    bool IsActive() const { return _isActive; }
    // Pausing and resuming touch the per-frame flag only (the model does it directly).
    void SetIsActive(bool active) { _isActive = active; }

    PowerUpModel* Model = nullptr;

protected:
    bool _isActive = false;
    bool _isStart = false;
};

// Objects on their way to the Hero. A pull's completion names the behaviour that started it,
// so the behaviour ends every pull still in flight before it goes (or when its run ends).
class PullsInFlight {
public:
    PullsInFlight() { _pulls.reserve(64); }
    ~PullsInFlight() { KillAll(); }
    PullsInFlight(const PullsInFlight&) = delete;
    PullsInFlight& operator=(const PullsInFlight&) = delete;

    // `collider` is the pulled object's, switched off for the pull.
    void Add(engine::Tween tween, engine::Collider* collider);
    void KillAll();
    // Stops every pull where it is and gives the objects their colliders back, counting
    // nothing: what had not arrived when the Hero died is not the run's.
    void Abandon();
    size_t Count() const;

private:
    struct Pull {
        engine::Tween tween;
        engine::Handle<engine::Collider> collider;
    };
    std::vector<Pull> _pulls;
};

class ShoesPowerUpBehaviour final : public IBehaviour {
public:
    static constexpr int32_t NORMAL_JUMP_POWER = 10;
    static constexpr float PULL_SECONDS = 0.1f;

    void Initialize(const ObjectList& list) override;  // model, layer mask, Hero transform, jump power
    void Active() override;
    void Deactive() override;
    void Update() override;
    // Ends the pulls in flight (the run is over).
    void Clear() { _pulls.KillAll(); }
    void AbandonPulls() { _pulls.Abandon(); }
    size_t PullsInFlightCount() const { return _pulls.Count(); }

    engine::LayerMask DetectShoesLayerMask{};
    engine::Handle<engine::Transform> HeroTransform;
    int32_t ShoesJumpPower = 15;

private:
    void Arrive(engine::Handle<engine::SceneObject> object);

    std::vector<engine::Collider*> _found;
    PullsInFlight _pulls;
};

// How far behind the Hero a spawned coin trail or group must lie, whole, to be taken away
// when the next one is spawned: well out of the camera's sight.
inline constexpr float PASSED_BEHIND = 30;

class WingsPowerUpBehaviour final : public IBehaviour {
public:
    static constexpr float FLIGHT_HEIGHT = 10;
    static constexpr float RISE_SECONDS = 1;
    static constexpr engine::Vec3 TRAIL_OFFSET{2.6f, 18, 275};  // x and y absolute, z ahead of the Hero
    static constexpr float TRAIL_LINGER = 1;

    void Initialize(const ObjectList& list) override;  // model, Hero transform, Hero rigid body, trail template
    void Active() override;
    void Deactive() override;
    void Update() override {}
    // Destroys every trail still standing (the run is over).
    void Clear();

    engine::SceneObject* Trail() const { return _trail.Get(); }

    engine::Handle<engine::Transform> HeroTransform;
    engine::Handle<engine::Rigidbody> HeroRigidbody;
    std::string _wingsGold;

private:
    engine::Handle<engine::SceneObject> _trail;
    // Every trail spawned this run and still standing: a second pick-up keeps only the newest
    // as _trail; an older one goes once the Hero has passed it, the rest when the run ends.
    std::vector<engine::Handle<engine::SceneObject>> _trails;
};

class MagnetPowerUpBehaviour final : public IBehaviour {
public:
    static constexpr float RADIUS = 8;
    static constexpr float PULL_SECONDS = 0.2f;

    void Initialize(const ObjectList& list) override;  // model, layer mask, Hero transform
    void Active() override;
    void Deactive() override;
    void Update() override;
    void Clear() { _pulls.KillAll(); }
    void AbandonPulls() { _pulls.Abandon(); }
    size_t PullsInFlightCount() const { return _pulls.Count(); }

    engine::LayerMask DetectMagnetLayerMask{};
    engine::Handle<engine::Transform> HeroTransform;

private:
    void Arrive(engine::Handle<engine::SceneObject> object);

    std::vector<engine::Collider*> _found;
    PullsInFlight _pulls;
};

class DoublePointPowerUpBehaviour final : public IBehaviour {
public:
    void Initialize(const ObjectList& list) override;  // model
    void Active() override;
    void Deactive() override;
    void Update() override {}
};

class TrambolineSpecialBehaviour final : public IBehaviour {
public:
    static constexpr float IMPULSE = 30;
    static constexpr float GROUP_AHEAD = 4;

    void Initialize(const ObjectList& list) override;  // model, Hero rigid body, group template, Hero transform
    void Active() override;
    void Deactive() override { _isActive = false; }
    void Update() override {}
    // Destroys every coin group spawned this run and still standing (a group the Hero has
    // passed goes when the next is spawned).
    void Clear();

    const std::vector<engine::Handle<engine::SceneObject>>& Groups() const { return _groups; }

    engine::Handle<engine::Rigidbody> HeroRigidbody;
    engine::Handle<engine::Transform> HeroTransform;
    std::string _trambolineGold;

private:
    std::vector<engine::Handle<engine::SceneObject>> _groups;
};

}  // namespace ToviRunner::Core
