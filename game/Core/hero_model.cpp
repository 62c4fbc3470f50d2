/*
 * Runs the Hero through one run: lanes, jumps, rolls, hits, score, speed and death. Initialize
 * binds the view's parts and starts StartGame, which plays the opening and then sets _isRun or
 * hands over to the tutorial. From then on OnLatedUpdated moves the Hero and its companions, while
 * HeroCollision reports hits to CharacterColliderHit, which may lead to Stumble or DeathPlayer.
 * Input and movement are gated by _canInput and _isRun; death clears both and ContinueGame brings
 * them back after a delay. Results leave as events, and routines carry the delayed work.
 */
#include "game/Core/hero_model.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/camera/state_driven_camera.h"
#include "engine/core/log.h"
#include "engine/debug/inspector.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "engine/tween/tween.h"
#include "game/Core/game_controller.h"
#include "game/Core/hero_collision.h"
#include "game/Core/hero_tutorial_animation.h"
#include "game/Effects/play_state_cameras.h"
#include "game/Managers/ga_event_manager.h"
#include "game/Sound/sound_manager.h"

namespace ToviRunner::Core {

using engine::Vec3;
using Sound::SFXSoundType;

namespace {

void PlaySfx(SFXSoundType type) {
    if (auto* sound = Sound::SoundManager::Instance()) sound->PlaySfxSound(type);
}

// Reads one slot of the view's list. any_cast does not convert, so a pointer to another type, even
// a derived one, gives nullptr, as does a list that is too short.
template <class T>
T* Entry(const ObjectList& list, int index) {
    if (index >= static_cast<int>(list.size())) return nullptr;
    const std::any& a = list[static_cast<size_t>(index)];
    if (const auto* p = std::any_cast<T*>(&a)) return *p;
    return nullptr;
}

engine::LayerMask MaskEntry(const ObjectList& list, int index) {
    if (index >= static_cast<int>(list.size())) return {};
    if (const auto* m = std::any_cast<engine::LayerMask>(&list[static_cast<size_t>(index)])) return *m;
    return {};
}

}  // namespace

HeroModel::HeroModel() = default;

HeroModel::~HeroModel() { UnregisterInspector(); }

// ---------------------------------------------------------------------------------------------
// movement

bool HeroModel::LaneBlocked(float directionX) const {
    // The ray starts 1.5 ahead of the Hero and is 4 long, a little more than the 3.3 in _xValue.
    Vec3 origin = _heroTransform->LocalPosition() + Vec3{0, 0, 1.5f};
    return engine::Physics::Raycast(origin, Vec3{directionX, 0, 0}, 4, _moveLayerMask);
}

bool HeroModel::OnGround(engine::LayerMask mask) const {
    return engine::Physics::CheckSphere(_heroTransform->Position(), _groundRadius, mask);
}

// The new lane counts as current at once, although the body needs 0.26 s to get there. Two quick
// presses from the right lane therefore lead through Mid to Left, with _laneFrom last holding Mid.
// A blocked lane causes a stumble and leaves the lane as it was.
void HeroModel::MoveLeft() {
    if (!_canInput || !_isRun || !ViewAlive()) return;
    if (_currentSide == Side::Right) {
        if (LaneBlocked(-1)) return Stumble("StumbleOffLeft");
        _laneFrom = _currentSide;
        _currentSide = Side::Mid;
        Move(MID_X);
    } else if (_currentSide == Side::Mid) {
        if (LaneBlocked(-1)) return Stumble("StumbleOffLeft");
        _laneFrom = _currentSide;
        _currentSide = Side::Left;
        Move(-_xValue);
    } else {
        if (!_heroAnimator->GetBool("Fly")) Stumble("StumbleOffLeft");
        return;
    }
    if (!_heroAnimator->GetBool("Fly")) PlayAnimation("Left");
}

void HeroModel::MoveRight() {
    if (!_canInput || !_isRun || !ViewAlive()) return;
    if (_currentSide == Side::Left) {
        if (LaneBlocked(1)) return Stumble("StumbleOffRight");
        _laneFrom = _currentSide;
        _currentSide = Side::Mid;
        Move(MID_X);
    } else if (_currentSide == Side::Mid) {
        if (LaneBlocked(1)) return Stumble("StumbleOffRight");
        _laneFrom = _currentSide;
        _currentSide = Side::Right;
        Move(_xValue);
    } else {
        if (!_heroAnimator->GetBool("Fly")) Stumble("StumbleOffRight");
        return;
    }
    if (!_heroAnimator->GetBool("Fly")) PlayAnimation("Right");
}

void HeroModel::Move(float newPosition) {
    TweenToLane(newPosition);
    PlaySfx(SFXSoundType::Move);
}

// The handles go round in a ring, so an earlier change still running stays within reach of
// LaneChanging and TurnBack.
void HeroModel::TweenToLane(float x) {
    _laneTweens[_nextLaneTween] =
        engine::Tweens::MoveX(*_heroTransform, x, 0.26f).SetUpdate(engine::TweenUpdate::Fixed);
    _nextLaneTween = (_nextLaneTween + 1) % _laneTweens.size();
    if (_securityTransform)
        engine::Tweens::MoveX(*_securityTransform, x, 0.5f).SetUpdate(engine::TweenUpdate::Fixed);
}

float HeroModel::LaneX(Side side) const {
    switch (side) {
    case Side::Left: return -_xValue;
    case Side::Right: return _xValue;
    case Side::Mid: break;
    }
    return MID_X;
}

bool HeroModel::LaneChanging() const {
    return std::any_of(_laneTweens.begin(), _laneTweens.end(), [](const engine::Tween& t) { return t.IsActive(); });
}

// Sends a lane change back when the Hero hits something on the way. At x 1, heading for 3.3, a
// collider centred at 3.3 gives 2.3 * 2.3, above zero, and the Hero turns back; one centred at
// -3.3 gives 2.3 * -4.3, and the change goes on.
void HeroModel::TurnBack(const engine::Collider& col) {
    if (!LaneChanging()) return;
    const float x = _heroTransform->Position().x;
    // Only a change heading into it: one moving away from what it grazes goes on.
    if ((LaneX(_currentSide) - x) * (col.Bounds().center.x - x) <= 0) return;
    // An older tween left running would go on writing x against the new one. The swap lets a
    // further hit turn the Hero round again.
    for (engine::Tween& t : _laneTweens) t.Kill();
    std::swap(_currentSide, _laneFrom);
    TweenToLane(LaneX(_currentSide));
}

// Jumps only from the ground: with the starting _jumpPower of 10 the impulse is 10 from Ground and
// 12 from Ground2, and Ground wins where both are touched. In the air the press is ignored.
void HeroModel::MoveUp() {
    if (!_canInput || !_isRun || !ViewAlive()) return;
    float power;
    if (OnGround(_ground))
        power = _jumpPower;
    else if (OnGround(_ground2))
        power = _jumpPower + 2;
    else
        return;
    // A climb under way would hold the height and eat the jump: it ends at its top, and the
    // jump starts from there, as every jump from a raised surface does.
    if (_climbTween.IsActive()) _climbTween.Kill(true);
    // The vertical speed is cleared so that a fall or rise under way does not change the jump's
    // height.
    Vec3 v = _heroRigidbody->Velocity();
    _heroRigidbody->SetVelocity({v.x, 0, v.z});
    _heroRigidbody->AddForce({0, power, 0}, engine::ForceMode::Impulse);
    _heroAnimator->CrossFade("Jump", 0.1f);
    _inJump = true;
    _heroAnimator->SetBool("Jump", true);
    PlaySfx(SFXSoundType::Jump);
}

// Rolls on the ground or cuts a jump short with a downward push. Halving both values can keep the
// foot in place: a capsule of height 2 centred at 1 becomes one of height 1 centred at 0.5, its
// foot still at 0.
void HeroModel::MoveDown() {
    if (!_canInput || !_isRun || _rollLockStatus || !ViewAlive()) return;
    _heroRigidbody->AddForce({0, -3000, 0}, engine::ForceMode::Force);
    _heroCollider->SetCenter({0, _colCenterY * 0.5f, 0});
    _heroCollider->SetHeight(_colHeight * 0.5f);
    _heroAnimator->CrossFade("Rolling", 0.1f);
    // With the jump called off, the landing step will not play Landing over the roll.
    _inJump = false;
    _heroAnimator->SetBool("Jump", false);
    PlaySfx(SFXSoundType::Move);
    if (engine::Component* host = RoutineHost()) host->StartRoutine(ColliderCorrect(_alive));
}

// The routine host can outlive the model, so after each wait the token is tested before any member
// is read. The other routines here follow the same rule.
engine::Routine HeroModel::ColliderCorrect(std::weak_ptr<int> alive) {
    co_await engine::WaitForSeconds(0.5f);
    if (alive.expired() || !_heroCollider) co_return;
    _heroCollider->SetCenter({0, _colCenterY, 0});
    _heroCollider->SetHeight(_colHeight);
}

// Ignored while _stopAllState is set, so a lane animation cannot cut off a stumble. Stumble,
// DeathPlayer and ContinueGame call the animator directly to get past this.
void HeroModel::PlayAnimation(std::string_view animationName) {
    if (_stopAllState || !_heroAnimator) return;
    _heroAnimator->Play(animationName);
}

void HeroModel::ChangeCameraState(std::string_view state) {
    if (!_statesCamera) return;
    if (engine::Animator* target = _statesCamera->AnimatedTarget()) target->Play(state);
}

void HeroModel::OnLatedUpdated() {
    if (!ViewAlive()) return;
    // Runs whatever the state: a dead Hero that sank would otherwise fall for ever under the
    // fail panel, and a continue would bring it back far below.
    if (CatchFall() && _canInput && _isRun) {
        // As a frontal hit would: the run ends where the Hero left the track.
        DeathPlayer("DeathLower");
        return;
    }
    if (!_canInput || !_isRun) return;
    const float dt = engine::Time::DeltaTime();

    // 1. the overlay layer lets go once the base state has played through
    if (_heroAnimator->NormalizedTime(0) >= 1) {
        _heroAnimator->SetLayerWeight(1, 0);
        _stopAllState = false;
    }

    // 2. stumble window
    _stumbletime = std::min(_stumbletime + dt, _stumbTolerance);
    if (_stumbletime >= _stumbTolerance && _isDanger) {
        TweenSecurityOffset(14, 1, false);
        _isDanger = false;
    }

    // 3. landing
    if (_inJump && _heroAnimator->CurrentStateName(0) == "Falling" && OnGround(_groundLayerMask)) {
        // Requiring the Falling state matters at take-off, when the feet are still close enough to
        // the ground to pass OnGround and the jump would end at once.
        _inJump = false;
        _heroAnimator->CrossFade("Landing", 0.1f);
        _heroAnimator->SetBool("Fly", false);
        _heroAnimator->SetBool("Jump", false);
        ChangeCameraState("PlayStateStatic");
        _staticCamera = true;
    }

    // 4. camera by ground: both run, so standing on both ends dynamic
    if (OnGround(_ground)) {
        ChangeCameraState("PlayStateStatic");
        _staticCamera = true;
    }
    if (OnGround(_ground2)) {
        ChangeCameraState("PlayStateDynamic");
        _staticCamera = false;
    }

    ScoreAccrual();
    SpeedRamp();

    // 7. forward along world +z, whatever the Hero faces
    engine::Transform& hero = *_heroTransform;
    // At speed 17 a frame of 0.02 s moves the Hero 0.34; in flight, with 4 more, it moves 0.42.
    Vec3 p = hero.Position() + Vec3{0, 0, 1} * ((_heroSpeed + _increaseSpeed) * dt);
    hero.SetPosition(p);

    // 8, 9. companions
    if (_securityTransform) {
        Vec3 s = _securityTransform->Position();
        _securityTransform->SetPosition({s.x, p.y, p.z - _securityOffset});
    }
    if (_cloudTransform) {
        Vec3 c = _cloudTransform->Position();
        _cloudTransform->SetPosition({c.x, c.y, p.z + _skyOffset});
    }

    // 10. the next section, at most one a frame
    if (p.z > SECTION_LENGTH * static_cast<float>(_sectionAmount)) {
        // _sectionAmount starts at 1, so the first request comes past one section length and the
        // next past two.
        CreateSection.Raise();
        ++_sectionAmount;
    }
}

// Acts once the feet are FALL_DEPTH or more below TRACK_Y and lifts the Hero by exactly the gap: a
// gap of 3 raises the position by 3. The return value lets the caller end a run in progress.
bool HeroModel::CatchFall() {
    if (!_heroCollider || !_heroRigidbody) return false;
    const float feet = _heroCollider->Bounds().min.y;
    if (feet > TRACK_Y - FALL_DEPTH) return false;
    engine::Transform& hero = *_heroTransform;
    const Vec3 p = hero.Position();
    engine::Log::Error("HeroModel: the Hero was found " + std::to_string(TRACK_Y - feet) +
                       " below the track at z " + std::to_string(p.z) + "; put back on it");
    // Killed without completing, as it would otherwise write its own height over the one set
    // below.
    if (_climbTween.IsActive()) _climbTween.Kill();
    hero.SetPosition({p.x, p.y + TRACK_Y - feet, p.z});
    const Vec3 v = _heroRigidbody->Velocity();
    _heroRigidbody->SetVelocity({v.x, 0, v.z});
    return true;
}

// Starts or ends the flight. _inJump is set so that the landing step later clears Fly; ending the
// flight takes back the extra speed and lowers the gold particles that ActiveWings raised.
void HeroModel::HeroFollowYAxis(bool followStatus) {
    if (followStatus) {
        ChangeCameraState("PlayStateDynamic");
        _staticCamera = false;
        _inJump = true;
        if (_heroAnimator) _heroAnimator->SetBool("Fly", true);
        _increaseSpeed = 4;
    } else {
        if (_goldParticle) {
            engine::Transform& t = _goldParticle->GetTransform();
            Vec3 lp = t.LocalPosition();
            t.SetLocalPosition({lp.x, 0.015f, lp.z});
        }
        _increaseSpeed = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// contacts

namespace {
struct Overlap {
    engine::Bounds hero, other;
    Vec3 centre;
};
Overlap OverlapOf(const engine::Collider& hero, const engine::Collider& other) {
    Overlap o{hero.Bounds(), other.Bounds(), {}};
    Vec3 lo{std::max(o.other.min.x, o.hero.min.x), std::max(o.other.min.y, o.hero.min.y),
            std::max(o.other.min.z, o.hero.min.z)};
    Vec3 hi{std::min(o.other.max.x, o.hero.max.x), std::min(o.other.max.y, o.hero.max.y),
            std::min(o.other.max.z, o.hero.max.z)};
    o.centre = (lo + hi) * 0.5f;
    return o;
}
}  // namespace

// Measured from the other collider's left edge in plain units: on one 2 wide, 0.2 is Left, 1 is
// Mid and 1.8 is Right. Where the edge strips overlap on a narrow collider, Right wins.
HitX HeroModel::GetHitX(const engine::Collider& col) const {
    Overlap o = OverlapOf(*_heroCollider, col);
    float a = o.centre.x - o.other.min.x;
    if (a > o.other.size.x - 0.33f) return HitX::Right;
    if (a >= 0.33f) return HitX::Mid;
    return HitX::Left;
}

// Measured as a share of the Hero's own height from the feet: an overlap centred 0.5 up a Hero 2
// high gives 0.25, which is Down.
HitY HeroModel::GetHitY(const engine::Collider& col) const {
    Overlap o = OverlapOf(*_heroCollider, col);
    float a = (o.centre.y - o.hero.min.y) / o.hero.size.y;
    if (a < 0.17f) return HitY::Low;
    if (a < 0.33f) return HitY::Down;
    if (a < 0.66f) return HitY::Mid;
    return HitY::Up;
}

HitZ HeroModel::GetHitZ(const engine::Collider& col) const {
    Overlap o = OverlapOf(*_heroCollider, col);
    float a = (o.centre.z - o.hero.min.z) / o.hero.size.z;
    if (a < 0.33f) return HitZ::Backward;
    if (a < 0.66f) return HitZ::Mid;
    return HitZ::Forward;
}

void HeroModel::CharacterColliderHit(engine::Collider& col) {
    // A dead Hero has had its one death: contacts of the same step must not open the fail
    // panel again.
    if (!_canInput || !ViewAlive()) return;
    _hitX = GetHitX(col);
    _hitY = GetHitY(col);
    _hitZ = GetHitZ(col);
    const engine::SceneObject& other = col.GetSceneObject();
    // The Hero cannot pass through the side of a solid, whatever the outcome below.
    if (_hitX == HitX::Left || _hitX == HitX::Right) TurnBack(col);
    // Stumble clears the stored hit, directly or through DeathPlayer, so the switch below then
    // lands on None. Without that, a Stumble object touched from the side would count twice, and
    // the second stumble would be fatal.
    if (other.CompareTag("Stumble")) Stumble("StumbleLow");
    const bool raised = other.CompareTag("Ground2");
    switch (_hitX) {
    case HitX::Left:
    case HitX::Right:
        if (!raised) Stumble("StumbleLow");
        break;
    case HitX::Mid:
        if (raised || other.CompareTag("Ramp")) {
            ChangeCameraState("PlayStateDynamic");
            _staticCamera = false;
            // A landing on top finds the Hero up there already: a lift to where it stands
            // would only hold it for 0.26 s (and a jump in them would go nowhere).
            const bool onTop = _heroCollider->Bounds().min.y >= col.Bounds().max.y - LANDING_TOLERANCE;
            if (!onTop && !_climbTween.IsActive()) {
                // The callback holds a handle to the body, not the model, so it can still run once
                // the model or the body is gone.
                engine::Handle<engine::Rigidbody> body = _heroRigidbody;
                _climbTween = engine::Tweens::MoveY(*_heroTransform, CLIMB_HEIGHT, 0.26f)
                                  .SetEase(engine::Ease::Linear)
                                  .OnComplete([body] {
                                      // It arrives at rest: what gravity gathered while the
                                      // tween held it would drop it through the surface.
                                      if (!body) return;
                                      Vec3 v = body->Velocity();
                                      body->SetVelocity({v.x, 0, v.z});
                                  });
            }
        } else {
            DeathPlayer("DeathLower");
        }
        break;
    case HitX::None:
        break;
    }
}

// A stumble within 5 s of the last one is fatal: after stumbles at 10 s and 16 s the Hero runs on,
// at 10 s and 13 s the run ends. The timer is tested before it is reset, and it starts at 0, so
// the opening seconds count too.
void HeroModel::Stumble(std::string_view animationName) {
    _stopAllState = true;
    if (_heroAnimator) _heroAnimator->Play(animationName);
    if (_stumbletime < _stumbTolerance) {
        DeathPlayer("DeathLower");
        return;
    }
    PlaySfx(SFXSoundType::Stumble);
    _isDanger = true;
    TweenSecurityOffset(4, 1, false);
    _stumbletime = 0;
    ResetCollision();
}

// Called from Stumble, a middle hit or a fall. Input and _isRun are cleared before the events go
// out, so later contacts stop at the guard in CharacterColliderHit and the fail panel opens once.
void HeroModel::DeathPlayer(std::string_view animationName) {
    if (!ViewAlive()) return;
    PlaySfx(SFXSoundType::Stumble);
    SetHeroLayer("Death");
    // Back along z only: a tween of the whole position would hold the height physics owns
    // and the x a lane change is still writing.
    engine::Transform& hero = *_heroTransform;
    engine::Tweens::MoveZ(hero, hero.Position().z - 2, 0.2f);
    // OnLatedUpdated no longer places the security figure after death, so the tween moves it
    // itself.
    TweenSecurityOffset(14, 1, true);
    _isDanger = false;
    // A full timer means the first stumble after a continue is not fatal.
    _stumbletime = _stumbTolerance;
    ResetCollision();
    _canInput = false;
    _isRun = false;
    _stopAllState = true;
    _heroAnimator->SetLayerWeight(1, 0);
    _heroAnimator->Play(animationName);

    // Subscribers fill the request by reference during Raise, so it has to go out before the panel
    // is opened with its totals.
    Core::RequestFailPanelInfo request;
    RequestFailPanelInfo.Raise(request);
    OpenFailPanel.Raise(request.CurrentGold, request.CurrentScore);
    if (Managers::GaEventManager* analytics = Managers::GaEventManager::Instance()) analytics->SendLevelFailEvent();
}

void HeroModel::ResetCollision() {
    _hitX = HitX::None;
    _hitY = HitY::None;
    _hitZ = HitZ::None;
}

void HeroModel::IncreaseGold(int goldAmount) { GoldIncrease.Raise(goldAmount); }
void HeroModel::PowerUpActive(Data::PowerUpType powerUpType) { ActivePowerUp.Raise(powerUpType); }
void HeroModel::SpecialActive(SpecialType specialType) { ActiveSpecial.Raise(specialType); }
void HeroModel::EnterSection(engine::Transform* section) { SectionEnter.Raise(section, _heroSpeed); }
void HeroModel::MovingStart(Vec3 position) { StartMoving.Raise(position, _heroSpeed); }
void HeroModel::MovingDestroy() { DestroyMoving.Raise(); }

// Starts from the offset's present value. With placeNow the figure is moved as well: a Hero at z
// 100 and an offset of 14 put it at 86.
void HeroModel::TweenSecurityOffset(float to, float seconds, bool placeNow) {
    if (!_heroTransform) return;
    engine::Tweens::Float(
        &_heroTransform->GetSceneObject(), [this] { return _securityOffset; },
        [this, placeNow](float v) {
            SecurityTransformUpdate(v);
            if (placeNow && _securityTransform && _heroTransform) {
                Vec3 s = _securityTransform->Position();
                _securityTransform->SetPosition({s.x, s.y, _heroTransform->Position().z - v});
            }
        },
        to, seconds);
}

// ---------------------------------------------------------------------------------------------
// lifecycle

void HeroModel::Initialize(const ObjectList& list) {
    // Slots are read by index, so their order must match the view's list. Apart from the four
    // tested below, a part may be missing.
    _statesCamera = Entry<engine::StateDrivenCamera>(list, STATES_CAMERA);
    _heroAnimator = Entry<engine::Animator>(list, HERO_ANIMATOR);
    _heroTransform = Entry<engine::Transform>(list, HERO_TRANSFORM);
    _heroCollision = Entry<HeroCollision>(list, HERO_COLLISION);
    _heroCollider = Entry<engine::CapsuleCollider>(list, HERO_COLLIDER);
    _securityTransform = Entry<engine::Transform>(list, SECURITY_TRANSFORM);
    _groundLayerMask = MaskEntry(list, GROUND_LAYER_MASK);
    _heroRotate = Entry<engine::Transform>(list, HERO_ROTATE);
    _heroRigidbody = Entry<engine::Rigidbody>(list, HERO_RIGIDBODY);
    _cameraExtension = Entry<PlayStateDynamicCamera>(list, CAMERA_EXTENSION);
    _clearDangerLayerMask = MaskEntry(list, CLEAR_DANGER_LAYER_MASK);
    _clearDangerParticle = Entry<engine::ParticleSystem>(list, CLEAR_DANGER_PARTICLE);
    _goldParticle = Entry<engine::ParticleSystem>(list, GOLD_PARTICLE);
    _heroGraphicTransform = Entry<engine::Transform>(list, HERO_GRAPHIC_TRANSFORM);
    _animationEvent = Entry<TutorialAnimation>(list, ANIMATION_EVENT);
    _gold = Entry<engine::SceneObject>(list, GOLD);
    _newHero = Entry<engine::SceneObject>(list, NEW_HERO);
    _newHeroAnimator = Entry<engine::Animator>(list, NEW_HERO_ANIMATOR);
    _cloudTransform = Entry<engine::Transform>(list, CLOUD_TRANSFORM);
    // The model cannot run without these: an authoring fault of the view template.
    if (!_heroTransform || !_heroAnimator || !_heroCollider || !_heroRigidbody) {
        engine::Log::Error("HeroModel: the view handed no Hero transform, animator, collider or rigid body");
        // ViewAlive stays false from here, which keeps the frame update, input and hits away from
        // the missing parts.
        return;
    }

    if (_animationEvent) _animationEvent->Model = this;
    if (_heroGraphicTransform) _heroGraphicTransform->GetSceneObject().SetActive(false);
    if (_newHero) _newHero->SetActive(true);

    _currentSide = Side::Mid;
    _laneFrom = Side::Mid;
    _laneTweens = {};
    _climbTween = {};
    _xValue = 3.3f;
    _jumpPower = 10;
    _inJump = false;
    _colHeight = _heroCollider->Height();
    _colCenterY = _heroCollider->Center().y;
    _stopAllState = false;
    _canInput = true;
    _isRun = false;
    _groundRadius = 0.2f;
    _rollLockStatus = false;
    _heroSpeed = 10;
    _securityOffset = 3;
    _increaseSpeed = 0;
    _staticCamera = false;
    ResetCollision();
    _stumbTolerance = 5;
    _stumbletime = 0;
    _isDanger = false;
    _currentScore = 0;
    _totalScore = 0;
    _scoreMultipler = 1;
    _speedOneStatus = _speedTwoStatus = _speedThreeStatus = false;
    _sectionAmount = 1;

    const engine::ProjectSettings& settings = engine::ProjectSettings::Current();
    _moveLayerMask = settings.GetMask({"Vehicle", "Ground2"});
    _ground = settings.GetMask({"Ground"});
    _ground2 = settings.GetMask({"Ground2"});
    SetHeroLayer("Live");

    _skyOffset = _cloudTransform ? _cloudTransform->Position().z - _heroTransform->Position().z : 0;
    if (_heroCollision) _heroCollision->HeroModel = this;
    RegisterInspector();
    if (engine::Component* host = RoutineHost()) host->StartRoutine(StartGame(_alive));
}

engine::Routine HeroModel::StartGame(std::weak_ptr<int> alive) {
    ClearDanger(40);
    co_await engine::WaitForSeconds(0.5f);
    if (alive.expired() || !ViewAlive()) co_return;

    _heroAnimator->SetTrigger("Fear");
    if (_newHeroAnimator) _newHeroAnimator->SetTrigger("Fear");
    ChangeCameraState("FearState");
    if (_heroRotate) engine::Tweens::Rotate(*_heroRotate, {0, -200, 0}, 1);
    if (_newHero) engine::Tweens::Rotate(_newHero->GetTransform(), {0, -44, 0}, 0.5f);
    if (_securityTransform) {
        engine::Handle<engine::Transform> security = _securityTransform;
        engine::Tweens::MoveX(*_securityTransform, 0, 1.5f).OnComplete([security] {
            if (security) engine::Tweens::Rotate(*security, {0, 0, 0}, 0.2f);
        });
    }
    co_await engine::WaitForSeconds(1);
    if (alive.expired() || !ViewAlive()) co_return;

    // The run begins as if just after a stumble, so one in the first 5 s is fatal.
    _isDanger = true;
    _stumbletime = 0;
    ResetCollision();
    ChangeCameraState("PlayStateStatic");
    _staticCamera = true;
    if (_heroRotate) _heroRotate->SetLocalEulerAngles({0, 0, 0});
    if (_newHero) _newHero->GetTransform().SetLocalEulerAngles({0, 0, 0});
    if (_heroGraphicTransform) _heroGraphicTransform->GetSceneObject().SetActive(true);
    if (_newHero) _heroTransform->GetScene().Destroy(_newHero.Get());
    _heroAnimator->Play("Run");
    engine::PlayerStore& store = engine::Store::Get();
    // The key is stored before the tutorial plays, so a tutorial broken off is not shown again. In
    // that case this routine leaves _isRun false.
    if (store.HasKey(TUTORIAL_START)) {
        _isRun = true;
    } else {
        store.SetInt(TUTORIAL_START, 1);
        if (_animationEvent) _animationEvent->TutorialAnimationStart();
        else _isRun = true;  // no tutorial authored: nothing would ever start the run
    }
    co_await engine::WaitForSeconds(_stumbTolerance);
    if (alive.expired() || !ViewAlive()) co_return;

    // OnLatedUpdated does not advance the timer while _isRun is false, so a tutorial would hold
    // the window open; it is closed here by the clock.
    _stumbletime = _stumbTolerance;
    TweenSecurityOffset(14, 1, false);
}

// Gives at most one point a frame and drops the rest. With a multiplier of 1, frames of 0.02 s add
// 0.4 each: 0.4, 0.8, 1.2, so the third gives a point and the count restarts at 0.
void HeroModel::ScoreAccrual() {
    _currentScore += engine::Time::DeltaTime() * 20 * static_cast<float>(_scoreMultipler);
    if (_currentScore >= 1) {
        _totalScore += 1;
        CurrentScoreAmount.Raise(1);
        _currentScore = 0;
    }
}

// Speed is 17 up to a total of 500; 501 starts the rise to 20, 1501 the one to 23 and 2501 the one
// to 25. This runs on every frame of the run, so the flags keep a rise from starting again.
void HeroModel::SpeedRamp() {
    if (_totalScore <= 500) {
        _heroSpeed = 17;
    } else if (_totalScore <= 1500) {
        if (!_speedOneStatus) {
            _speedOneStatus = true;
            StartSpeedRamp(17, 20);
        }
    } else if (_totalScore <= 2500) {
        if (!_speedTwoStatus) {
            _speedTwoStatus = true;
            StartSpeedRamp(20, 23);
        }
    } else if (!_speedThreeStatus) {
        _speedThreeStatus = true;
        StartSpeedRamp(23, 25);
    }
}

void HeroModel::StartSpeedRamp(float from, float to) {
    engine::Tweens::Float(&_heroTransform->GetSceneObject(), from, to, 5,
                          [this](float v) { _heroSpeed = v; });
}

// Clears the way and shows the Hero running, but input and movement come back half a second later
// in Continue.
void HeroModel::ContinueGame() {
    if (!ViewAlive()) return;
    ClearDanger(20);
    if (_clearDangerParticle) _clearDangerParticle->Play();
    SetHeroLayer("Live");
    _heroAnimator->Play("Run");
    if (engine::Component* host = RoutineHost()) host->StartRoutine(Continue(_alive));
}

engine::Routine HeroModel::Continue(std::weak_ptr<int> alive) {
    co_await engine::WaitForSeconds(0.5f);
    if (alive.expired() || !ViewAlive()) co_return;
    _canInput = true;
    _isRun = true;
    _securityOffset = 14;
    _stopAllState = false;
}

// The answer is taken before ActiveWings switches the camera 0.2 s later. Asking has an effect:
// each call starts that routine when a host is available.
void HeroModel::CheckStaticCamera(CheckCamera& obj) {
    obj.Static = _staticCamera;
    if (engine::Component* host = RoutineHost()) host->StartRoutine(ActiveWings(_alive));
}

// Puts the Hero into flight and ends the danger, so a stumble just before the wings is forgotten.
engine::Routine HeroModel::ActiveWings(std::weak_ptr<int> alive) {
    co_await engine::WaitForSeconds(0.2f);
    if (alive.expired() || !ViewAlive()) co_return;
    ChangeCameraState("PlayStateDynamic");
    _heroAnimator->Play("Fly");
    TweenSecurityOffset(14, 0.5f, false);
    _isDanger = false;
    _stumbletime = _stumbTolerance;
    if (_goldParticle) {
        engine::Transform& t = _goldParticle->GetTransform();
        Vec3 lp = t.LocalPosition();
        t.SetLocalPosition({lp.x, 0.045f, lp.z});
    }
    ResetCollision();
}

void HeroModel::PlayParticle() {
    if (_goldParticle) _goldParticle->Play();
}

// Destroys what lies on the view's mask in a sphere centred 1.5 ahead of the Hero. StartGame uses
// a radius of 40, ContinueGame 20.
void HeroModel::ClearDanger(float radius) const {
    if (!_heroTransform) return;
    std::vector<engine::Collider*> found;
    engine::Physics::OverlapSphere(_heroTransform->Position() + Vec3{0, 0, 1.5f}, radius, _clearDangerLayerMask,
                                   found);
    engine::Scene& scene = _heroTransform->GetScene();
    for (engine::Collider* c : found) scene.Destroy(&c->GetSceneObject());
}

// A layer name the project does not define gives a negative index, and the Hero keeps its layer.
void HeroModel::SetHeroLayer(const char* layer) const {
    int index = engine::ProjectSettings::Current().NameToLayer(layer);
    if (index >= 0 && _heroTransform) _heroTransform->GetSceneObject().SetLayer(index);
}

// A destroyed object can still be reached until the end of the frame, so a handle that resolves is
// not enough.
bool HeroModel::ViewAlive() const {
    // The four the model cannot run without, any of which a script may destroy on its own.
    auto standing = [](const auto& handle) { return handle && !handle->IsDestroyPending(); };
    return standing(_heroTransform) && standing(_heroAnimator) && standing(_heroCollider) &&
           standing(_heroRigidbody);
}

engine::Component* HeroModel::RoutineHost() const {
    if (GameController* host = GameController::Instance()) return host;
    // Without a game controller (a runner built on its own) the view hosts the routines.
    return _heroCollision ? static_cast<engine::Component*>(_heroCollision.Get()) : nullptr;
}

engine::ParticleSystem* HeroModel::GoldParticle() const { return _goldParticle.Get(); }
engine::Transform* HeroModel::HeroTransform() const { return _heroTransform.Get(); }

// The values are read through the captured model when the inspector asks, so the entry must be
// removed before the model is freed.
void HeroModel::RegisterInspector() {
    engine::Inspector::Register(this, "HeroModel", [this](nlohmann::ordered_json& out) {
        out["_currentSide"] = SideName(_currentSide);
        out["_heroSpeed"] = _heroSpeed;
        out["_totalScore"] = _totalScore;
        out["_isRun"] = _isRun;
        out["_canInput"] = _canInput;
        out["_stumbletime"] = _stumbletime;
        out["_inJump"] = _inJump;
        out["_sectionAmount"] = _sectionAmount;
    });
}

void HeroModel::UnregisterInspector() { engine::Inspector::Unregister(this); }

}  // namespace ToviRunner::Core
