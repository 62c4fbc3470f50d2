// PowerUpModel: the power-up module's rules. It owns the five behaviours for the life of one
// run, activates a picked-up power-up (and the trampoline special), deactivates it when its
// timer bar has run out, pauses every power-up when the run fails and resumes the ones that
// were running when it is continued, and passes each effect on as an event: to the runner
// (jump power, roll lock, flight, score multiplier, camera check), to the earned gold (coins a
// behaviour collected) and to its view (the timer bars).
//
// Its one routine (the camera check 0.1 s after wings start) runs on the routine host, which
// outlives the run: Clear() stops it, and it holds a weak token of the run besides, so a run
// that has ended is never acted on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/events/event.h"
#include "engine/scene/routine.h"
#include "game/Core/PowerUps/power_up_behaviours.h"
#include "game/Core/hero_types.h"
#include "game/Core/request_records.h"
#include "game/Core/state_type.h"
#include "game/Data/power_up_type.h"

namespace ToviRunner::Core {

class PowerUpModel {
public:
    // Positions of the list the view hands to Initialize.
    enum ListIndex : int {
        DETECT_SHOES_LAYER_MASK = 0, DETECT_MAGNET_LAYER_MASK, TRAMBOLINE_GOLD, WINGS_GOLD, LIST_SIZE
    };
    // Positions of the list handed to SetPowerUpBehaviour.
    enum BehaviourIndex : int { SHOES = 0, WINGS, MAGNET, DOUBLE_POINT, BEHAVIOUR_COUNT };

    static constexpr int32_t SHOES_JUMP_POWER = 15;
    static constexpr float CHECK_CAMERA_DELAY = 0.1f;

    PowerUpModel();
    ~PowerUpModel();
    PowerUpModel(const PowerUpModel&) = delete;
    PowerUpModel& operator=(const PowerUpModel&) = delete;

    engine::Event<Core::RequestHeroInfo&> RequestHeroInfo;
    engine::Event<int> SetJumpPower;
    engine::Event<Data::PowerUpType> ActivePowerUpTimeDisplay;
    engine::Event<Data::PowerUpType> PowerUpPause;
    engine::Event<Data::PowerUpType> PowerUpContinue;
    engine::Event<bool> HeroRollLock;
    engine::Event<bool> HeroFollowYAxis;
    engine::Event<bool> HeroFlyAnimation;
    engine::Event<int> GoldIncrease;
    engine::Event<int> DoubleCurrentScore;
    engine::Event<CheckCamera&> CheckStaticCamera;

    engine::LayerMask DetectShoesLayerMask{};
    engine::LayerMask DetectMagnetLayerMask{};

    // [shoes mask, magnet mask, trampoline coin-group template, wings coin-trail template]:
    // asks the runner for the Hero, then initialises the behaviours.
    void Initialize(const ObjectList& list);
    // [shoes, wings, magnet, double points] as shared_ptrs of their classes.
    void SetPowerUpBehaviour(const ObjectList& list);
    // [trampoline].
    void SetSpecialBehaviour(const ObjectList& list);
    // Every frame (the view's Updated): the shoes' and the magnet's sweeps.
    void OnUpdated();

    void ActivePowerUp(Data::PowerUpType powerUpType);
    void ActiveSpecial(SpecialType specialType);
    // The power-up's timer bar has run out.
    void DeactivePowerUp(Data::PowerUpType powerUpType);
    void PausePowerUp(Data::PowerUpType powerUpType);
    void ContinuePowerUp(Data::PowerUpType powerUpType);
    // The run failed: every bar stops and every per-frame effect stops; effects already
    // applied (jump power, multiplier, flight) stay.
    void AllPowerPause();
    void AllPowerContinue(Data::PowerUpType type) { ContinuePowerUp(type); }
    // Fills which power-ups had been started and had not ended.
    void RequestStartPowerUp(UI::RequestPowerUp& obj) const;
    // The run is over: the trampoline's coin groups and the wings' trails go, pulls in flight
    // and the camera-check routine end, and the model leaves the dump.
    void Clear();

    // Operations the behaviours use.
    void JumpPowerSet(int shoesJumpPower) { SetJumpPower.Raise(shoesJumpPower); }
    void IncreaseGold(int goldAmount) { GoldIncrease.Raise(goldAmount); }
    void CurrentScoreDouble(int doubleScore) { DoubleCurrentScore.Raise(doubleScore); }

    // Read-only state, for the view, the dump and tests.
    IBehaviour* Behaviour(Data::PowerUpType type) const;
    bool IsStart(Data::PowerUpType type) const;
    bool IsActive(Data::PowerUpType type) const;
    ShoesPowerUpBehaviour* Shoes() const { return _shoesPowerUpBehaviour.get(); }
    WingsPowerUpBehaviour* Wings() const { return _wingsPowerUpBehaviour.get(); }
    MagnetPowerUpBehaviour* Magnet() const { return _magnetPowerUpBehaviour.get(); }
    DoublePointPowerUpBehaviour* DoublePoint() const { return _doublePointPowerUpBehaviour.get(); }
    TrambolineSpecialBehaviour* Tramboline() const { return _trambolineSpecialBehaviour.get(); }
    // Camera-check routines started and not yet ended.
    size_t PendingCameraChecks() const;

private:
    engine::Routine CheckStaticCameras(std::weak_ptr<int> alive);
    void RegisterInspector();

    std::shared_ptr<ShoesPowerUpBehaviour> _shoesPowerUpBehaviour;
    std::shared_ptr<WingsPowerUpBehaviour> _wingsPowerUpBehaviour;
    std::shared_ptr<MagnetPowerUpBehaviour> _magnetPowerUpBehaviour;
    std::shared_ptr<DoublePointPowerUpBehaviour> _doublePointPowerUpBehaviour;
    std::shared_ptr<TrambolineSpecialBehaviour> _trambolineSpecialBehaviour;
    std::string _trambolineGold;
    std::string _wingsGold;

    // Routines hold a weak copy; Clear() and the destructor let it expire.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    std::vector<engine::RoutineHandle> _cameraChecks;
};

}  // namespace ToviRunner::Core
