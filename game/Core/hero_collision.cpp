/*
 * Sorts the Hero's physics contacts and passes them to the HeroModel. A solid contact goes on as
 * the collider that was hit; a trigger contact is told apart by the tag of the object touched, and
 * the branch for that tag also decides whether the object is destroyed, now or later. Nothing is
 * passed on until a model has been set.
 */
#include "game/Core/hero_collision.h"

#include "engine/assets/project_settings.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "game/Core/hero_model.h"
#include "game/Sound/sound_manager.h"

namespace ToviRunner::Core {

namespace {
void PlayPowerUpSound() {
    if (auto* sound = Sound::SoundManager::Instance()) sound->PlaySfxSound(Sound::SFXSoundType::PowerUp);
}
}  // namespace

void HeroCollision::OnCollisionEnter(const engine::Collision& collision) {
    if (!HeroModel || !collision.collider) return;
    // Running on the ground is a contact too, and the model ends the run on a middle hit of
    // anything tagged neither Ground2 nor Ramp.
    if (collision.GetTransform().GetSceneObject().CompareTag("Ground")) return;
    HeroModel->CharacterColliderHit(*collision.collider);
}

void HeroCollision::OnTriggerEnter(engine::Collider& other) {
    if (!HeroModel) return;
    engine::SceneObject& object = other.GetSceneObject();
    engine::Scene& scene = GetScene();
    const std::string& tag = object.Tag();
    // A Hero that died in this step still meets what lay in its path in the same step; the
    // fail panel has the run's totals by now, so a coin or pick-up here would not be banked.
    const engine::ProjectSettings& settings = engine::ProjectSettings::Current();
    if (GetSceneObject().Layer() == settings.NameToLayer("Death") &&
        object.Layer() == settings.NameToLayer("Collectable"))
        return;
    auto pickUp = [&](auto raise) {
        PlayPowerUpSound();
        raise();
        scene.Destroy(&object);
    };
    if (tag == "Gold") {
        if (auto* audio = object.GetComponent<engine::AudioSource>()) {
            // The volume is read for each coin, so a changed setting is heard on the next one.
            audio->SetVolume(engine::Store::Get().GetFloat("SFXVolume"));
            audio->Play();
        }
        // Hides the coin at once, as its object stays for another half second.
        if (auto* mesh = object.GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(false);
        HeroModel->IncreaseGold(1);
        // Kept a little longer so its sound can finish.
        scene.Destroy(&object, 0.5f);
    } else if (tag == "PowerUpShoes") {
        pickUp([&] { HeroModel->PowerUpActive(Data::PowerUpType::Shoes); });
    } else if (tag == "PowerUpWings") {
        pickUp([&] { HeroModel->PowerUpActive(Data::PowerUpType::Wings); });
    } else if (tag == "PowerUpMagnet") {
        pickUp([&] { HeroModel->PowerUpActive(Data::PowerUpType::Magnet); });
    } else if (tag == "PowerUpDoublePoint") {
        pickUp([&] { HeroModel->PowerUpActive(Data::PowerUpType::DoublePoints); });
    } else if (tag == "SpecialTramboline") {
        pickUp([&] { HeroModel->SpecialActive(SpecialType::Tramboline); });
    } else if (tag == "EnterSection") {
        HeroModel->EnterSection(object.GetTransform().Parent());
    } else if (tag == "ExitSection") {
        engine::Transform* section = object.GetTransform().Parent();
        // The section goes at the end of the frame, so the event below can still carry it; a
        // marker without a parent passes null.
        if (section) scene.Destroy(&section->GetSceneObject());
        HeroModel->EnterSection(section);
    } else if (tag == "MovingStart") {
        HeroModel->MovingStart(object.GetTransform().Position());
    } else if (tag == "MovingDestroy") {
        HeroModel->MovingDestroy();
    } else {
        // A trigger with any other tag is removed, so a new marker that must stay needs its own
        // branch.
        scene.Destroy(&object);
    }
}

}  // namespace ToviRunner::Core
