// HeroModel: the runner's rules, a plain object driving the scene objects its view hands it.
//
// Sections of this class (and of hero_model.cpp):
//   movement   lanes, jump, roll and its collider restore, the late-frame pass, flying
//   contacts   hit classification by bounds, stumble and its 5 s window, death
//   lifecycle  Initialize, the start sequence, score, speed bands, sections, continue, wings
//
// Forward and sideways motion are written to the Hero's transform (forward in the late pass,
// sideways by fixed-step tweens); only the height is left to physics. Its body may only move
// up and down, so physics cannot push it out of what code moves it into: a lane change that
// runs into the side of a solid turns back, and a Hero found below the track is out of the
// run (see CatchFall).
//
// Routines run on the game controller (the routine host), which outlives a run: each one
// holds a weak token of the model and checks the view's objects after every wait, so a
// routine left waiting when the run ended stops without touching what is gone.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "engine/assets/project_settings.h"
#include "engine/events/event.h"
#include "engine/math/math.h"
#include "engine/scene/handle.h"
#include "engine/scene/routine.h"
#include "engine/tween/tween.h"
#include "game/Core/hero_types.h"
#include "game/Core/request_records.h"
#include "game/Core/state_type.h"
#include "game/Data/power_up_type.h"

namespace engine {
class Animator;
class CapsuleCollider;
class Collider;
class Component;
class ParticleSystem;
class Rigidbody;
class SceneObject;
class StateDrivenCamera;
class Transform;
}  // namespace engine

class PlayStateDynamicCamera;

namespace ToviRunner::Core {

class HeroCollision;
class TutorialAnimation;

class HeroModel {
public:
    // Indices of the scene references handed to Initialize, in the view's order.
    enum ListIndex : int {
        STATES_CAMERA = 0, HERO_ANIMATOR, HERO_TRANSFORM, HERO_COLLISION, HERO_COLLIDER,
        SECURITY_TRANSFORM, GROUND_LAYER_MASK, HERO_ROTATE, HERO_RIGIDBODY, CAMERA_EXTENSION,
        CLEAR_DANGER_LAYER_MASK, CLEAR_DANGER_PARTICLE, GOLD_PARTICLE, HERO_GRAPHIC_TRANSFORM,
        ANIMATION_EVENT, GOLD, NEW_HERO, NEW_HERO_ANIMATOR, CLOUD_TRANSFORM, LIST_SIZE
    };

    static constexpr float SECTION_LENGTH = 163;
    static constexpr float MID_X = -0.05f;
    static constexpr float CLIMB_HEIGHT = 5.25f;
    // The track's surface: sections lie at y 0 with their ground's top there.
    static constexpr float TRACK_Y = 0;
    // Feet this far below the surface are past the middle of the track's 1-unit slab, where
    // contacts push a body out underneath rather than back up.
    static constexpr float FALL_DEPTH = 0.5f;
    // Feet within this of a raised surface's top when they meet it: a landing on it, not a
    // run into its front (covers how far a landing sinks in before its contact is seen).
    static constexpr float LANDING_TOLERANCE = 0.15f;
    static constexpr const char* TUTORIAL_START = "TutorialStart";

    HeroModel();
    ~HeroModel();
    HeroModel(const HeroModel&) = delete;
    HeroModel& operator=(const HeroModel&) = delete;

    engine::Event<int> GoldIncrease;
    engine::Event<Data::PowerUpType> ActivePowerUp;
    engine::Event<SpecialType> ActiveSpecial;
    engine::Event<int> CurrentScoreAmount;
    engine::Event<engine::Transform*, float> SectionEnter;
    engine::Event<int, int> OpenFailPanel;
    engine::Event<Core::RequestFailPanelInfo&> RequestFailPanelInfo;
    engine::Event<engine::Vec3, float> StartMoving;
    engine::Event<> DestroyMoving;
    engine::Event<> CreateSection;

    // movement
    void MoveLeft();
    void MoveRight();
    void MoveUp();
    void MoveDown();
    void Move(float newPosition);
    void PlayAnimation(std::string_view animationName);
    void ChangeCameraState(std::string_view state);
    void OnLatedUpdated();
    void SecurityTransformUpdate(float value) { _securityOffset = value; }
    void SetJumpPower(int jumpPower) { _jumpPower = static_cast<float>(jumpPower); }
    void HeroRollLock(bool lockStatus) { _rollLockStatus = lockStatus; }
    void HeroFollowYAxis(bool followStatus);

    // contacts
    void CharacterColliderHit(engine::Collider& col);
    HitX GetHitX(const engine::Collider& col) const;
    HitY GetHitY(const engine::Collider& col) const;
    HitZ GetHitZ(const engine::Collider& col) const;
    void Stumble(std::string_view animationName);
    void DeathPlayer(std::string_view animationName);
    void ResetCollision();
    void IncreaseGold(int goldAmount);
    void PowerUpActive(Data::PowerUpType powerUpType);
    void SpecialActive(SpecialType specialType);
    void EnterSection(engine::Transform* section);
    void MovingStart(engine::Vec3 position);
    void MovingDestroy();

    // lifecycle
    void Initialize(const ObjectList& list);
    void TutorialFinish() { _isRun = true; }
    void ContinueGame();
    void DoubleCurrentScore(int doubleScore) { _scoreMultipler = doubleScore; }
    void CheckStaticCamera(CheckCamera& obj);
    void PlayParticle();

    // Adds or removes this model's state in the debug dump's "models".
    void RegisterInspector();
    void UnregisterInspector();

    // Read-only state, for the controller, the dump and tests.
    Side CurrentSide() const { return _currentSide; }
    float HeroSpeed() const { return _heroSpeed; }
    float JumpPower() const { return _jumpPower; }
    int TotalScore() const { return _totalScore; }
    int ScoreMultipler() const { return _scoreMultipler; }
    int SectionAmount() const { return _sectionAmount; }
    bool IsRun() const { return _isRun; }
    bool CanInput() const { return _canInput; }
    bool InJump() const { return _inJump; }
    bool IsDanger() const { return _isDanger; }
    bool StopAllState() const { return _stopAllState; }
    bool RollLockStatus() const { return _rollLockStatus; }
    bool StaticCamera() const { return _staticCamera; }
    float StumbleTime() const { return _stumbletime; }
    float StumbleTolerance() const { return _stumbTolerance; }
    float SecurityOffset() const { return _securityOffset; }
    float IncreaseSpeed() const { return _increaseSpeed; }
    HitX LastHitX() const { return _hitX; }
    engine::ParticleSystem* GoldParticle() const;
    engine::Transform* HeroTransform() const;

    // Test hook: the score as if that many points had been scored (drives the speed bands).
    void SetTotalScoreForTest(int score) { _totalScore = score; }

private:
    // The probe of a lane change: a ray along `directionX` from 1.5 ahead of the Hero.
    bool LaneBlocked(float directionX) const;
    float LaneX(Side side) const;
    // The sideways tweens of Move, without its sound.
    void TweenToLane(float x);
    bool LaneChanging() const;
    // After a side hit: a lane change heading into `col` goes back to the lane it left.
    void TurnBack(const engine::Collider& col);
    // A Hero below the track is put back on its surface; true when it was.
    bool CatchFall();
    bool OnGround(engine::LayerMask mask) const;
    // Destroys the objects of every collider on the clear-danger layers near the Hero.
    void ClearDanger(float radius) const;
    void SetHeroLayer(const char* layer) const;
    void ScoreAccrual();
    void SpeedRamp();
    void StartSpeedRamp(float from, float to);
    void TweenSecurityOffset(float to, float seconds, bool placeNow);
    // True while the view's objects stand (the run's scene is still there).
    bool ViewAlive() const;
    engine::Component* RoutineHost() const;

    engine::Routine ColliderCorrect(std::weak_ptr<int> alive);
    engine::Routine StartGame(std::weak_ptr<int> alive);
    engine::Routine Continue(std::weak_ptr<int> alive);
    engine::Routine ActiveWings(std::weak_ptr<int> alive);

    // scene references
    engine::Handle<engine::StateDrivenCamera> _statesCamera;
    engine::Handle<engine::Animator> _heroAnimator;
    engine::Handle<engine::Transform> _heroTransform;
    engine::Handle<HeroCollision> _heroCollision;
    engine::Handle<engine::CapsuleCollider> _heroCollider;
    engine::Handle<engine::Transform> _securityTransform;
    engine::LayerMask _groundLayerMask{};
    engine::Handle<engine::Transform> _heroRotate;
    engine::Handle<engine::Rigidbody> _heroRigidbody;
    engine::Handle<PlayStateDynamicCamera> _cameraExtension;
    engine::LayerMask _clearDangerLayerMask{};
    engine::Handle<engine::ParticleSystem> _clearDangerParticle;
    engine::Handle<engine::ParticleSystem> _goldParticle;
    engine::Handle<engine::Transform> _heroGraphicTransform;
    engine::Handle<TutorialAnimation> _animationEvent;
    engine::Handle<engine::SceneObject> _gold;
    engine::Handle<engine::SceneObject> _newHero;
    engine::Handle<engine::Animator> _newHeroAnimator;
    engine::Handle<engine::Transform> _cloudTransform;

    // movement state
    Side _currentSide = Side::Mid;
    float _xValue = 3.3f;
    float _jumpPower = 10;
    bool _inJump = false;
    float _colHeight = 0;
    float _colCenterY = 0;
    bool _stopAllState = false;
    bool _canInput = true;
    bool _isRun = false;
    float _groundRadius = 0.2f;
    bool _rollLockStatus = false;
    float _heroSpeed = 10;
    engine::LayerMask _ground{};
    engine::LayerMask _ground2{};
    engine::LayerMask _moveLayerMask{};
    float _securityOffset = 3;
    float _increaseSpeed = 0;
    float _skyOffset = 0;
    bool _staticCamera = false;
    // The Hero's x tweens of the lane changes under way (quick swipes overlap; four cover
    // every swipe within one tween's 0.26 s), and the lane the latest one left.
    std::array<engine::Tween, 4> _laneTweens{};
    size_t _nextLaneTween = 0;
    Side _laneFrom = Side::Mid;
    engine::Tween _climbTween;

    // contact state
    HitX _hitX = HitX::None;
    HitY _hitY = HitY::None;
    HitZ _hitZ = HitZ::None;
    float _stumbTolerance = 5;
    float _stumbletime = 0;
    bool _isDanger = false;

    // lifecycle state
    float _currentScore = 0;
    int _totalScore = 0;
    int _scoreMultipler = 1;
    bool _speedOneStatus = false;
    bool _speedTwoStatus = false;
    bool _speedThreeStatus = false;
    int _sectionAmount = 1;

    // Routines hold a weak copy: expired once the model is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace ToviRunner::Core
