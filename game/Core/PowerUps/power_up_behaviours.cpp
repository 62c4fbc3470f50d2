#include "game/Core/PowerUps/power_up_behaviours.h"

#include <algorithm>

#include "engine/assets/resources.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "game/Core/PowerUps/object_list_entries.h"
#include "game/Core/PowerUps/power_up_model.h"
#include "game/Sound/sound_manager.h"

namespace ToviRunner::Core {

using Data::PowerUpType;
using engine::Vec3;
using ListEntries::Value;

namespace {

void PlayPowerUpSound() {
    if (auto* sound = Sound::SoundManager::Instance()) sound->PlaySfxSound(Sound::SFXSoundType::PowerUp);
}

// A coin that has been collected keeps sounding for half a second with its mesh hidden; the
// Hero's own trigger leaves its collider on meanwhile, and a sweep must not count it again.
bool AlreadyCollected(const engine::SceneObject& object) {
    if (object.IsDestroyPending()) return true;
    const auto* mesh = object.GetComponent<engine::MeshRenderer>();
    return mesh && !mesh->Enabled();
}

void CollectCoin(engine::SceneObject& coin, PowerUpModel& model) {
    if (auto* audio = coin.GetComponent<engine::AudioSource>()) {
        audio->SetVolume(engine::Store::Get().GetFloat("SFXVolume"));
        audio->Play();
    }
    if (auto* mesh = coin.GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(false);
    model.IncreaseGold(1);
    // Kept a little longer so its sound can finish.
    coin.GetScene().Destroy(&coin, 0.5f);
}

engine::SceneObject* SpawnAtRoot(engine::Scene& scene, const std::string& resource, Vec3 position) {
    if (resource.empty()) return nullptr;
    engine::SceneObject* spawned = engine::Resources::Instantiate(scene, resource, nullptr);
    if (!spawned) return nullptr;
    engine::Transform& t = spawned->GetTransform();
    t.SetPosition(position);
    t.SetRotation(engine::Quat{});
    return spawned;
}

// Destroys the spawned groups the Hero has left behind: every coin still in them lies more than
// `behind` back along the track (collected coins are gone already). Out of sight they would
// only make the run heavier for as long as it lasts.
void DestroyPassed(std::vector<engine::Handle<engine::SceneObject>>& spawned, float heroZ, float behind,
                   const engine::SceneObject* keep) {
    std::erase_if(spawned, [&](const engine::Handle<engine::SceneObject>& handle) {
        engine::SceneObject* group = handle.Get();
        if (!group) return true;
        if (group == keep) return false;
        const engine::Transform& root = group->GetTransform();
        float farthest = root.Position().z;
        for (const engine::Transform* child : root.Children()) farthest = std::max(farthest, child->Position().z);
        if (farthest >= heroZ - behind) return false;
        group->GetScene().Destroy(group);
        return true;
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// pulls in flight

void PullsInFlight::Add(engine::Tween tween, engine::Collider* collider) {
    std::erase_if(_pulls, [](const Pull& p) { return !p.tween.IsActive(); });
    _pulls.push_back({tween, engine::Handle<engine::Collider>(collider)});
}

void PullsInFlight::KillAll() {
    for (const Pull& p : _pulls) p.tween.Kill();
    _pulls.clear();
}

void PullsInFlight::Abandon() {
    for (const Pull& p : _pulls) {
        if (!p.tween.IsActive()) continue;
        p.tween.Kill();
        if (engine::Collider* collider = p.collider.Get()) collider->SetEnabled(true);
    }
    _pulls.clear();
}

size_t PullsInFlight::Count() const {
    return static_cast<size_t>(
        std::count_if(_pulls.begin(), _pulls.end(), [](const Pull& p) { return p.tween.IsActive(); }));
}

// ---------------------------------------------------------------------------------------------
// shoes

void ShoesPowerUpBehaviour::Initialize(const ObjectList& list) {
    Model = Value<PowerUpModel*>(list, 0);
    DetectShoesLayerMask = Value<engine::LayerMask>(list, 1);
    HeroTransform = Value<engine::Transform*>(list, 2);
    ShoesJumpPower = Value<int32_t>(list, 3, PowerUpModel::SHOES_JUMP_POWER);
    _isActive = _isStart = false;
    _found.reserve(32);
}

void ShoesPowerUpBehaviour::Active() {
    if (Model) Model->JumpPowerSet(ShoesJumpPower);
    _isActive = _isStart = true;
}

void ShoesPowerUpBehaviour::Deactive() {
    if (Model) Model->JumpPowerSet(NORMAL_JUMP_POWER);
    _isActive = _isStart = false;
}

void ShoesPowerUpBehaviour::Update() {
    if (!_isActive) return;
    engine::Transform* hero = HeroTransform.Get();
    if (!hero) return;
    // A column from just ahead of the Hero to 100 units below it.
    const Vec3 h = hero->Position();
    engine::Physics::OverlapCapsule(h + Vec3{0, 0, 1.3f}, h - Vec3{0, 100, 1.5f}, 0.5f, DetectShoesLayerMask, _found);
    for (engine::Collider* collider : _found) {
        engine::SceneObject& object = collider->GetSceneObject();
        if (AlreadyCollected(object)) continue;
        // Off, so it is found once and the Hero's own trigger lets it be.
        collider->SetEnabled(false);
        engine::Handle<engine::SceneObject> handle(&object);
        _pulls.Add(engine::Tweens::Move(object.GetTransform(), hero->Position() + Vec3{0, 0, 2.5f}, PULL_SECONDS)
                       .OnComplete([this, handle] { Arrive(handle); }),
                   collider);
    }
}

void ShoesPowerUpBehaviour::Arrive(engine::Handle<engine::SceneObject> handle) {
    engine::SceneObject* object = handle.Get();
    if (!object || !Model) return;
    const std::string& tag = object->Tag();
    if (tag == "Gold") {
        CollectCoin(*object, *Model);
        return;
    }
    // A pick-up swept up counts as if the Hero had run into it.
    if (tag == "PowerUpShoes") Model->ActivePowerUp(PowerUpType::Shoes);
    else if (tag == "PowerUpWings") Model->ActivePowerUp(PowerUpType::Wings);
    else if (tag == "PowerUpMagnet") Model->ActivePowerUp(PowerUpType::Magnet);
    else if (tag == "PowerUpDoublePoint") Model->ActivePowerUp(PowerUpType::DoublePoints);
    else if (tag == "SpecialTramboline") Model->ActiveSpecial(SpecialType::Tramboline);
    PlayPowerUpSound();
    object->GetScene().Destroy(object);
}

// ---------------------------------------------------------------------------------------------
// wings

void WingsPowerUpBehaviour::Initialize(const ObjectList& list) {
    Model = Value<PowerUpModel*>(list, 0);
    HeroTransform = Value<engine::Transform*>(list, 1);
    HeroRigidbody = Value<engine::Rigidbody*>(list, 2);
    _wingsGold = Value<std::string>(list, 3);
    // Read now, not when the wings are first picked up in the middle of a run.
    if (!_wingsGold.empty()) engine::Resources::PreloadTemplate(_wingsGold);
    _isActive = _isStart = false;
}

void WingsPowerUpBehaviour::Active() {
    _isActive = _isStart = true;
    if (engine::Transform* hero = HeroTransform.Get()) {
        if (auto* capsule = hero->GetSceneObject().GetComponent<engine::CapsuleCollider>()) {
            capsule->SetCenter({0, 0.81f, 0});
            capsule->SetHeight(1.7f);
        }
        const Vec3 at{TRAIL_OFFSET.x, TRAIL_OFFSET.y, hero->Position().z + TRAIL_OFFSET.z};
        // A trail a second pair of wings replaced stands until the Hero has passed it.
        DestroyPassed(_trails, hero->Position().z, PASSED_BEHIND, _trail.Get());
        if (engine::SceneObject* trail = SpawnAtRoot(hero->GetScene(), _wingsGold, at)) {
            _trail = trail;
            _trails.emplace_back(trail);
        }
        if (engine::Rigidbody* body = HeroRigidbody.Get()) {
            body->SetVelocity({0, 0, 0});
            body->SetUseGravity(false);
        }
        engine::Tweens::MoveY(*hero, FLIGHT_HEIGHT, RISE_SECONDS);
    }
    // The shoes' bar and sweep stand still while the Hero flies.
    if (Model) Model->PausePowerUp(PowerUpType::Shoes);
}

void WingsPowerUpBehaviour::Deactive() {
    _isActive = _isStart = false;
    if (engine::Rigidbody* body = HeroRigidbody.Get()) body->SetUseGravity(true);
    // Only shoes that were running come back: resuming shoes that never started would run
    // their sweep with no bar to end it.
    if (Model && Model->IsStart(PowerUpType::Shoes)) Model->ContinuePowerUp(PowerUpType::Shoes);
    if (engine::SceneObject* trail = _trail.Get()) trail->GetScene().Destroy(trail, TRAIL_LINGER);
}

void WingsPowerUpBehaviour::Clear() {
    for (const engine::Handle<engine::SceneObject>& t : _trails)
        if (engine::SceneObject* trail = t.Get()) trail->GetScene().Destroy(trail);
    _trails.clear();
    _trail.Reset();
}

// ---------------------------------------------------------------------------------------------
// magnet

void MagnetPowerUpBehaviour::Initialize(const ObjectList& list) {
    Model = Value<PowerUpModel*>(list, 0);
    DetectMagnetLayerMask = Value<engine::LayerMask>(list, 1);
    HeroTransform = Value<engine::Transform*>(list, 2);
    _isActive = _isStart = false;
    _found.reserve(64);
}

void MagnetPowerUpBehaviour::Active() { _isActive = _isStart = true; }

void MagnetPowerUpBehaviour::Deactive() { _isActive = _isStart = false; }

void MagnetPowerUpBehaviour::Update() {
    if (!_isActive) return;
    engine::Transform* hero = HeroTransform.Get();
    if (!hero) return;
    const Vec3 h = hero->Position();
    engine::Physics::OverlapSphere(h + Vec3{0, 0, 1.5f}, RADIUS, DetectMagnetLayerMask, _found);
    for (engine::Collider* collider : _found) {
        engine::SceneObject& object = collider->GetSceneObject();
        // Only coins: a pick-up pulled in and switched off would be lost to the Hero, since
        // coins and pick-ups share the track's collectable layer.
        if (!object.CompareTag("Gold") || AlreadyCollected(object)) continue;
        collider->SetEnabled(false);
        engine::Handle<engine::SceneObject> handle(&object);
        _pulls.Add(engine::Tweens::Move(object.GetTransform(), hero->Position() + Vec3{0, 0.35f, 6}, PULL_SECONDS)
                       .OnComplete([this, handle] { Arrive(handle); }),
                   collider);
    }
}

void MagnetPowerUpBehaviour::Arrive(engine::Handle<engine::SceneObject> handle) {
    engine::SceneObject* object = handle.Get();
    if (!object || !Model) return;
    if (object->CompareTag("Gold")) CollectCoin(*object, *Model);
}

// ---------------------------------------------------------------------------------------------
// double points

void DoublePointPowerUpBehaviour::Initialize(const ObjectList& list) {
    Model = Value<PowerUpModel*>(list, 0);
    _isActive = _isStart = false;
}

void DoublePointPowerUpBehaviour::Active() {
    if (Model) Model->CurrentScoreDouble(2);
    _isStart = true;
}

void DoublePointPowerUpBehaviour::Deactive() {
    if (Model) Model->CurrentScoreDouble(1);
    _isStart = false;
}

// ---------------------------------------------------------------------------------------------
// trampoline

void TrambolineSpecialBehaviour::Initialize(const ObjectList& list) {
    Model = Value<PowerUpModel*>(list, 0);
    HeroRigidbody = Value<engine::Rigidbody*>(list, 1);
    _trambolineGold = Value<std::string>(list, 2);
    if (!_trambolineGold.empty()) engine::Resources::PreloadTemplate(_trambolineGold);
    HeroTransform = Value<engine::Transform*>(list, 3);
    _isActive = _isStart = false;
    _groups.clear();
}

void TrambolineSpecialBehaviour::Active() {
    if (engine::Transform* hero = HeroTransform.Get()) {
        DestroyPassed(_groups, hero->Position().z, PASSED_BEHIND, nullptr);
        if (engine::SceneObject* group =
                SpawnAtRoot(hero->GetScene(), _trambolineGold, {0, 0, hero->Position().z + GROUP_AHEAD}))
            _groups.emplace_back(group);
    }
    // A Hero in flight (the wings hold it with gravity off) is not thrown: with nothing to
    // bring it down it would climb until the wings end.
    engine::Rigidbody* body = HeroRigidbody.Get();
    if (body && body->UseGravity()) {
        body->SetVelocity({0, 0, 0});
        body->AddForce({0, IMPULSE, 0}, engine::ForceMode::Impulse);
    }
    _isActive = true;
}

void TrambolineSpecialBehaviour::Clear() {
    for (const engine::Handle<engine::SceneObject>& g : _groups)
        if (engine::SceneObject* group = g.Get()) group->GetScene().Destroy(group);
    _groups.clear();
}

}  // namespace ToviRunner::Core
