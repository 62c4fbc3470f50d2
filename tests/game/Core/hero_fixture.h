// A run for tests: the shipped main scene, the play state entered as a tap would, and (unless
// asked for the authored track) the sections swapped for one long flat ground, so a test
// places exactly the obstacles it is about.
#pragma once

#include <string>

#include "../game_fixture.h"
#include "engine/animation/animator.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_object.h"
#include "game/Core/game_controller.h"
#include "game/Core/hero_controller.h"
#include "game/Core/play_state.h"

class HeroFixture : public GameFixture {
protected:
    static constexpr int START_FRAMES = 92;  // 0.5 s clearing + 1 s intro, and a frame or two

    // Enters the play state. With `flat`, the authored sections go and a bare ground stands
    // in, and no new sections are laid.
    void EnterPlay(bool flat = true, bool tutorialSeen = true) {
        if (tutorialSeen) store.SetInt("TutorialStart", 1);
        BuildMainScene();
        Frames(1);
        Controller()->SwitchState(ToviRunner::Core::StateType::PlayState, nullptr);
        ASSERT_NE(Runner(), nullptr);
        if (flat) {
            ToviRunner::Core::WorldView* world = Runner()->World()->View();
            for (engine::Transform* section : world->GetTransform().Children())
                scene->Destroy(&section->GetSceneObject());
            Model().CreateSection.Remove<&ToviRunner::Core::WorldController::OnCreateSection>(Runner()->World());
            // In pieces: a single box thousands of units long upsets the physics' contacts.
            for (int i = 0; i < 12; ++i)
                Box("FlatGround" + std::to_string(i), {0, -0.5f, -20 + 200.0f * static_cast<float>(i) + 100}, {30, 1, 200},
                    "Ground", "Ground");
        }
    }
    // Enters play and waits until the Hero runs.
    void StartRun(bool flat = true) {
        EnterPlay(flat);
        Frames(START_FRAMES);
        ASSERT_TRUE(Model().IsRun());
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

    ToviRunner::Core::GameController* Controller() const { return ToviRunner::Core::GameController::Instance(); }
    ToviRunner::Core::PlayState& Play() const { return Controller()->GameState->PlayState(); }
    ToviRunner::Core::HeroController* Runner() const { return Play().HeroController(); }
    ToviRunner::Core::HeroModel& Model() const { return Runner()->Model(); }
    engine::Transform& Hero() const { return *Model().HeroTransform(); }
    engine::SceneObject* Find(const std::string& path) const { return scene->FindPath(path); }
    engine::Animator& HeroAnimator() const {
        return *Find("HeroView/HeroTransform/HeroRotate/HeroAnimator")->GetComponent<engine::Animator>();
    }
    engine::Rigidbody& Body() const { return *Hero().GetSceneObject().GetComponent<engine::Rigidbody>(); }
    engine::CapsuleCollider& Capsule() const {
        return *Hero().GetSceneObject().GetComponent<engine::CapsuleCollider>();
    }
    std::string HeroLayer() const {
        return engine::ProjectSettings::Current().layers[static_cast<size_t>(Hero().GetSceneObject().Layer())];
    }
    std::string CameraState() const {
        return Find("HeroView/CameraRig/StatesCamera")->GetComponent<engine::Animator>()->CurrentStateName(0);
    }

    // A solid box on a layer, with its centre at `position`.
    engine::SceneObject* Box(const std::string& name, engine::Vec3 position, engine::Vec3 size,
                             const char* layer = "Obstacle", const char* tag = "Untagged") {
        engine::SceneObject* o = scene->CreateObject(name);
        o->SetLayer(engine::ProjectSettings::Current().NameToLayer(layer));
        o->SetTag(tag);
        o->GetTransform().SetPosition(position);
        o->AddComponent<engine::BoxCollider>()->SetSize(size);
        return o;
    }
    // A box `ahead` units in front of the Hero, centred on lane x.
    engine::SceneObject* BoxAhead(const std::string& name, float x, float ahead, engine::Vec3 size,
                                  const char* layer = "Obstacle", const char* tag = "Untagged") {
        return Box(name, {x, size.y * 0.5f, Hero().Position().z + ahead}, size, layer, tag);
    }
};
