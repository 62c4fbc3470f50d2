// The menu for tests: the shipped main scene started as at launch (so the menu state is the
// first state, built by the game controller), queued keys and taps reaching the frame, and
// every opened address taken down instead of going to the system.
#pragma once

#include <string>
#include <vector>

#include "../game_fixture.h"
#include "engine/core/url.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_system.h"
#include "game/Core/game_controller.h"
#include "game/Core/menu_state.h"
#include "game/Core/play_state.h"
#include "game/Environment/background_controller.h"
#include "game/Sound/sound_manager.h"
#include "game/UI/HighScore/high_score_controller.h"
#include "game/UI/Settings/settings_controller.h"
#include "game/UI/TapStart/tap_start_controller.h"
#include "game/UI/TotalGold/total_gold_controller.h"

class MenuFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        engine::Input::Reset();
        scene->System<engine::InputSystem>();
        engine::Url::SetOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        engine::Url::SetOpener({});
        engine::Input::Reset();
        GameFixture::TearDown();
    }

    // Launches the game: the controller starts and enters the menu in the first frame.
    void Launch() {
        BuildMainScene();
        Frames(1);
        ASSERT_TRUE(InMenu());
    }

    ToviRunner::Core::GameController* Controller() const { return ToviRunner::Core::GameController::Instance(); }
    ToviRunner::Core::MenuState& Menu() const { return Controller()->GameState->MenuState(); }
    bool InMenu() const {
        const ToviRunner::Core::State* current = Controller() ? Controller()->GameState->CurrentState() : nullptr;
        return current && current->StateType == ToviRunner::Core::StateType::MenuState;
    }
    bool InPlay() const {
        const ToviRunner::Core::State* current = Controller() ? Controller()->GameState->CurrentState() : nullptr;
        return current && current->StateType == ToviRunner::Core::StateType::PlayState;
    }
    void SwitchTo(ToviRunner::Core::StateType state) {
        Controller()->SwitchState(state, nullptr);
        Frames(1);
    }

    ToviRunner::UI::TotalGoldView& TotalGold() const { return *Menu().TotalGoldController()->View(); }
    ToviRunner::UI::HighScoreView& HighScore() const { return *Menu().HighScoreController()->View(); }
    ToviRunner::UI::TapStartView& TapStart() const { return *Menu().TapStartController()->View(); }
    ToviRunner::UI::SettingsView& Settings() const { return *Menu().SettingsController()->View(); }
    ToviRunner::Environment::BackgroundView& Background() const { return *Menu().BackgroundController()->View(); }
    ToviRunner::Sound::SoundManager& Sound() const { return *ToviRunner::Sound::SoundManager::Instance(); }

    engine::SceneObject* Find(const std::string& path) const { return scene->FindPath(path); }
    std::string SpriteOf(const std::string& path) const {
        engine::SceneObject* o = Find(path);
        engine::Image* image = o ? o->GetComponent<engine::Image>() : nullptr;
        return image ? image->Sprite() : "<no image at " + path + ">";
    }
    std::string TextOf(const std::string& path) const {
        engine::SceneObject* o = Find(path);
        engine::Text* text = o ? o->GetComponent<engine::Text>() : nullptr;
        return text ? text->GetText() : "<no text at " + path + ">";
    }

    void PressKey(engine::Key key) {
        engine::Input::QueueKey(key, true);
        engine::Input::QueueKey(key, false);
        Frames(1);
    }
    // Taps the middle of an object's rectangle, as a finger would: only what a finger there
    // would reach is pressed.
    void Tap(const engine::SceneObject& object) {
        const engine::Vec2 at = engine::UISystem::Of(*scene).ScreenRect(object).Center();
        engine::Input::QueuePointer(true, at);
        Frames(1);
        engine::Input::QueuePointer(false, at);
        Frames(1);
    }
    void Tap(const std::string& path) {
        engine::SceneObject* o = Find(path);
        ASSERT_NE(o, nullptr) << path;
        Tap(*o);
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

    std::vector<std::string> opened;
};
