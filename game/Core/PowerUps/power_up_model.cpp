/*
 * Turns requests about a power-up type into a call on the matching behaviour plus the events that
 * the runner and the view react to. SetPowerUpBehaviour and SetSpecialBehaviour have to come
 * before Initialize, which hands the Hero and the settings just to the behaviours already held.
 * After that, activations, pauses and endings go through Behaviour(), where a missing behaviour
 * shows up as null, and OnUpdated drives the two behaviours that work per frame. Clear ends the
 * run's routines by two means: their handles in _cameraChecks and the shared token _alive.
 */
#include "game/Core/PowerUps/power_up_model.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/debug/inspector.h"
#include "engine/scene/scene.h"
#include "game/Core/PowerUps/object_list_entries.h"
#include "game/Core/game_controller.h"

namespace ToviRunner::Core {

using Data::PowerUpType;
using ListEntries::Value;

// Room for four handles up front, not a limit; the vector still grows beyond it.
PowerUpModel::PowerUpModel() { _cameraChecks.reserve(4); }

// The inspector's callback holds a plain pointer to this model, so it must be gone before the
// model is, even if Clear was not called.
PowerUpModel::~PowerUpModel() { engine::Inspector::Unregister(this); }

void PowerUpModel::SetPowerUpBehaviour(const ObjectList& list) {
    _shoesPowerUpBehaviour = Value<std::shared_ptr<ShoesPowerUpBehaviour>>(list, SHOES);
    _wingsPowerUpBehaviour = Value<std::shared_ptr<WingsPowerUpBehaviour>>(list, WINGS);
    _magnetPowerUpBehaviour = Value<std::shared_ptr<MagnetPowerUpBehaviour>>(list, MAGNET);
    _doublePointPowerUpBehaviour = Value<std::shared_ptr<DoublePointPowerUpBehaviour>>(list, DOUBLE_POINT);
}

void PowerUpModel::SetSpecialBehaviour(const ObjectList& list) {
    _trambolineSpecialBehaviour = Value<std::shared_ptr<TrambolineSpecialBehaviour>>(list, 0);
}

void PowerUpModel::Initialize(const ObjectList& list) {
    DetectShoesLayerMask = Value<engine::LayerMask>(list, DETECT_SHOES_LAYER_MASK);
    DetectMagnetLayerMask = Value<engine::LayerMask>(list, DETECT_MAGNET_LAYER_MASK);
    _trambolineGold = Value<std::string>(list, TRAMBOLINE_GOLD);
    _wingsGold = Value<std::string>(list, WINGS_GOLD);

    // The record goes out by reference and is read straight after Raise, so the runner's handler
    // must be subscribed before Initialize and must fill it during the call.
    Core::RequestHeroInfo hero;
    RequestHeroInfo.Raise(hero);
    // This is logged but does not stop the setup: the behaviours below are still initialised, with
    // whatever was left unset.
    if (!hero.HeroTransform || !hero.HeroRigidBody)
        engine::Log::Error("PowerUpModel: no runner answered RequestHeroInfo; power-ups will not reach the Hero");

    // Each behaviour also gets a plain pointer back to this model for its operations such as
    // IncreaseGold, so a behaviour kept alive elsewhere must not be used once the model is gone.
    if (_shoesPowerUpBehaviour)
        _shoesPowerUpBehaviour->Initialize({this, DetectShoesLayerMask, hero.HeroTransform, SHOES_JUMP_POWER});
    if (_wingsPowerUpBehaviour)
        _wingsPowerUpBehaviour->Initialize({this, hero.HeroTransform, hero.HeroRigidBody, _wingsGold});
    if (_magnetPowerUpBehaviour)
        _magnetPowerUpBehaviour->Initialize({this, DetectMagnetLayerMask, hero.HeroTransform});
    if (_doublePointPowerUpBehaviour) _doublePointPowerUpBehaviour->Initialize({this});
    if (_trambolineSpecialBehaviour)
        _trambolineSpecialBehaviour->Initialize({this, hero.HeroRigidBody, _trambolineGold, hero.HeroTransform});
    RegisterInspector();
}

void PowerUpModel::OnUpdated() {
    if (_shoesPowerUpBehaviour) _shoesPowerUpBehaviour->Update();
    if (_magnetPowerUpBehaviour) _magnetPowerUpBehaviour->Update();
}

// The pointer is borrowed from the model's shared_ptr; callers must test it, as it is null until
// the behaviour has been set.
IBehaviour* PowerUpModel::Behaviour(PowerUpType type) const {
    switch (type) {
    case PowerUpType::Wings: return _wingsPowerUpBehaviour.get();
    case PowerUpType::Shoes: return _shoesPowerUpBehaviour.get();
    case PowerUpType::Magnet: return _magnetPowerUpBehaviour.get();
    case PowerUpType::DoublePoints: return _doublePointPowerUpBehaviour.get();
    }
    // Reached by a value without a case above; callers treat it just like a behaviour that was not
    // set.
    return nullptr;
}

bool PowerUpModel::IsStart(PowerUpType type) const {
    const IBehaviour* b = Behaviour(type);
    return b && b->IsStart();
}

bool PowerUpModel::IsActive(PowerUpType type) const {
    const IBehaviour* b = Behaviour(type);
    return b && b->IsActive();
}

void PowerUpModel::ActivePowerUp(PowerUpType powerUpType) {
    IBehaviour* behaviour = Behaviour(powerUpType);
    if (!behaviour) return;  // not a power-up of this game, or no behaviours yet
    // Activated before the events go out, so a handler that queries the model finds the behaviour
    // already switched on.
    behaviour->Active();
    if (powerUpType == PowerUpType::Wings) {
        HeroRollLock.Raise(true);
        HeroFollowYAxis.Raise(true);
        HeroFlyAnimation.Raise(true);
        if (GameController* host = GameController::Instance()) {
            // Ended handles are dropped before the new one is added, so the list does not grow
            // with each flight. Two pick-ups within 0.1 s leave two handles; once both have ended,
            // a third leaves just its own.
            std::erase_if(_cameraChecks, [](engine::RoutineHandle r) {
                return !engine::Scene::Current()->Routines().IsRunning(r);
            });
            _cameraChecks.push_back(host->StartRoutine(CheckStaticCameras(_alive)));
        }
    }
    // Starts the bar, or refills it when the power-up is already running or paused.
    ActivePowerUpTimeDisplay.Raise(powerUpType);
}

engine::Routine PowerUpModel::CheckStaticCameras(std::weak_ptr<int> alive) {
    co_await engine::WaitForSeconds(CHECK_CAMERA_DELAY);
    // Tested before a member is touched: the model may have been destroyed during the wait,
    // leaving this dangling, while the token is a by-value parameter and lives in the coroutine's
    // own frame.
    if (alive.expired()) co_return;  // the run has ended
    CheckCamera check;
    if (CheckStaticCamera.HasHandlers()) CheckStaticCamera.Raise(check);
}

size_t PowerUpModel::PendingCameraChecks() const {
    engine::Scene* scene = engine::Scene::Current();
    if (!scene) return 0;
    // Asks the scene about each handle instead of returning the list's size, because ended handles
    // stay listed until the next wings pick-up or Clear.
    return static_cast<size_t>(std::count_if(_cameraChecks.begin(), _cameraChecks.end(), [scene](engine::RoutineHandle r) {
        return scene->Routines().IsRunning(r);
    }));
}

void PowerUpModel::ActiveSpecial(SpecialType specialType) {
    if (specialType != SpecialType::Tramboline || !_trambolineSpecialBehaviour) return;
    _trambolineSpecialBehaviour->Active();
    // No timer and no matching false: the runner's landing ends the climb.
    HeroFollowYAxis.Raise(true);
}

void PowerUpModel::DeactivePowerUp(PowerUpType powerUpType) {
    IBehaviour* behaviour = Behaviour(powerUpType);
    if (!behaviour) return;
    behaviour->Deactive();
    if (powerUpType == PowerUpType::Wings) {
        // Lowers the three flags ActivePowerUp raised for wings; a flag added there needs its
        // counterpart here, or it outlasts the flight.
        HeroRollLock.Raise(false);
        HeroFollowYAxis.Raise(false);
        HeroFlyAnimation.Raise(false);
    }
}

// Stops the bar and the behaviour but leaves the wings' three flags raised, so a paused flight
// keeps its roll lock.
void PowerUpModel::PausePowerUp(PowerUpType powerUpType) {
    PowerUpPause.Raise(powerUpType);
    if (IBehaviour* behaviour = Behaviour(powerUpType)) behaviour->SetIsActive(false);
}

// Switches the behaviour on without asking whether it was started, so the caller must choose the
// types; RequestStartPowerUp tells which ones qualify.
void PowerUpModel::ContinuePowerUp(PowerUpType powerUpType) {
    PowerUpContinue.Raise(powerUpType);
    if (IBehaviour* behaviour = Behaviour(powerUpType)) behaviour->SetIsActive(true);
}

void PowerUpModel::AllPowerPause() {
    for (PowerUpType type : {PowerUpType::DoublePoints, PowerUpType::Magnet, PowerUpType::Shoes, PowerUpType::Wings})
        PowerUpPause.Raise(type);
    for (PowerUpType type : {PowerUpType::Shoes, PowerUpType::Wings, PowerUpType::Magnet, PowerUpType::DoublePoints})
        if (IBehaviour* behaviour = Behaviour(type)) behaviour->SetIsActive(false);
    // The fail panel has already shown the run's gold: coins still on their way would raise
    // the gold on screen past what the return banks.
    if (ShoesPowerUpBehaviour* shoes = Shoes()) shoes->AbandonPulls();
    if (MagnetPowerUpBehaviour* magnet = Magnet()) magnet->AbandonPulls();
}

void PowerUpModel::RequestStartPowerUp(UI::RequestPowerUp& obj) const {
    // Reads IsStart and not IsActive, since AllPowerPause switches the active flag off on each
    // behaviour and would hide what was running.
    obj.IsStartShoes = IsStart(PowerUpType::Shoes);
    obj.IsStartWings = IsStart(PowerUpType::Wings);
    obj.IsStartMagnet = IsStart(PowerUpType::Magnet);
    obj.IsStartDoublePoint = IsStart(PowerUpType::DoublePoints);
}

void PowerUpModel::Clear() {
    if (_trambolineSpecialBehaviour) _trambolineSpecialBehaviour->Clear();
    if (_wingsPowerUpBehaviour) _wingsPowerUpBehaviour->Clear();
    if (_shoesPowerUpBehaviour) _shoesPowerUpBehaviour->Clear();
    if (_magnetPowerUpBehaviour) _magnetPowerUpBehaviour->Clear();
    // Without a host the handles cannot be stopped, and the token replaced below is what keeps a
    // late routine from acting.
    if (GameController* host = GameController::Instance())
        for (engine::RoutineHandle r : _cameraChecks) host->StopRoutine(r);
    _cameraChecks.clear();
    // The old token's sole strong reference goes here, so earlier weak copies expire, while a
    // routine started afterwards gets a valid one.
    _alive = std::make_shared<int>(0);  // a routine that still waits now finds its run gone
    engine::Inspector::Unregister(this);
}

void PowerUpModel::RegisterInspector() {
    // The callback reads the behaviours each time it runs, so the dump shows current state; a
    // missing behaviour appears as false flags and zero groups.
    engine::Inspector::Register(this, "PowerUpModel", [this](nlohmann::ordered_json& out) {
        for (PowerUpType type : {PowerUpType::Wings, PowerUpType::Shoes, PowerUpType::Magnet, PowerUpType::DoublePoints}) {
            const IBehaviour* b = Behaviour(type);
            out[Data::PowerUpTypeName(type)] = {{"_isStart", b && b->IsStart()}, {"_isActive", b && b->IsActive()}};
        }
        const TrambolineSpecialBehaviour* t = _trambolineSpecialBehaviour.get();
        out["Tramboline"] = {{"_isActive", t && t->IsActive()}, {"groups", t ? t->Groups().size() : 0}};
    });
}

}  // namespace ToviRunner::Core
