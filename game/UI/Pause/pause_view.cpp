#include "game/UI/Pause/pause_view.h"

#include "engine/assets/field_codec.h"
#include "engine/assets/project_settings.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/current_store.h"
#include "engine/ui/focus.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "game/Core/game_controller.h"
#include "game/Sound/sound_manager.h"

namespace ToviRunner::UI {

namespace {

Sound::SoundManager* Sounds() { return Sound::SoundManager::Instance(); }

// A key stands for a tap on the middle of the button: it presses the button only when such a
// tap would reach it.
void PressAsTap(engine::Button* button) {
    if (!button || !button->CanBePressed()) return;
    engine::UISystem& ui = engine::UISystem::Of(button->GetScene());
    const engine::UIRect rect = ui.ScreenRect(button->GetSceneObject());
    if (!rect.Empty() && ui.ButtonAt(rect.Center()) == button) button->Press();
}

template <auto Handler>
void Listen(const engine::Handle<engine::Button>& button, PauseView* view) {
    if (engine::Button* b = button.Get()) {
        b->OnClick.Clear();
        b->OnClick.Add<Handler>(view);
    }
}

}  // namespace

void PauseView::Reflect(engine::FieldList<PauseView>& f) {
    f.Field("_pauseButton", &PauseView::_pauseButton)
        .Field("_continueButton", &PauseView::_continueButton)
        .Field("_returnMenuButton", &PauseView::_returnMenuButton)
        .Field("_pauseButtonImage", &PauseView::_pauseButtonImage)
        .Field("_pauseSprite", &PauseView::_pauseSprite)
        .Field("_continueSprite", &PauseView::_continueSprite)
        .Field("_panel", &PauseView::_panel)
        .Field("_sfxAudioImage", &PauseView::_sfxAudioImage)
        .Field("_musicAudioImage", &PauseView::_musicAudioImage)
        .Field("_sfxActiveAudioSprite", &PauseView::_sfxActiveAudioSprite)
        .Field("_sfxDeActiveAudioSprite", &PauseView::_sfxDeActiveAudioSprite)
        .Field("_musicActiveAudioSprite", &PauseView::_musicActiveAudioSprite)
        .Field("_musicDeActiveAudioSprite", &PauseView::_musicDeActiveAudioSprite)
        .Field("_musicButton", &PauseView::_musicButton)
        .Field("_sfxButton", &PauseView::_sfxButton);
}

void PauseView::Start() {
    Listen<&PauseView::OnClickPauseButton>(_pauseButton, this);
    Listen<&PauseView::OnClickContinueButton>(_continueButton, this);
    Listen<&PauseView::OnClickReturnMenuButton>(_returnMenuButton, this);
    Listen<&PauseView::OnClickMusicButton>(_musicButton, this);
    Listen<&PauseView::OnClickSfxButton>(_sfxButton, this);
}

void PauseView::Update() {
    using engine::Input;
    using engine::Key;
    if (Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::P) || Input::GetKeyDown(Key::PadStart)) {
        // Paused, the keys resume. Running, they pause only when no other panel has the keys
        // (the fail panel, an advertisement): there Escape is that panel's, and pausing the
        // run behind it would make no sense.
        if (_isPaused)
            PressAsTap(_continueButton.Get());
        else if (!engine::UISystem::Of(GetScene()).Focus().FrontPanel())
            PressAsTap(_pauseButton.Get());
    } else if (!_isPaused && Input::FocusLost() && engine::ProjectSettings::Current().pauseOnFocusLoss) {
        PressAsTap(_pauseButton.Get());
    }
}

void PauseView::ShowSprite(const engine::Handle<engine::Image>& image, const std::string& sprite) {
    if (engine::Image* i = image.Get()) i->SetSprite(sprite);
}

void PauseView::Initialize() {
    ShowSprite(_pauseButtonImage, _pauseSprite);
    if (engine::SceneObject* panel = _panel.Get()) panel->SetActive(false);
    _isPaused = false;
    const engine::PlayerStore& store = engine::Store::Get();
    const float sfxVolume = store.GetFloat("SFXVolume");
    const float musicVolume = store.GetFloat("MusicVolume");
    ShowSprite(_sfxAudioImage, sfxVolume != 0 ? _sfxActiveAudioSprite : _sfxDeActiveAudioSprite);
    if (musicVolume == 0) {
        ShowSprite(_musicAudioImage, _musicDeActiveAudioSprite);
    } else {
        ShowSprite(_musicAudioImage, _musicActiveAudioSprite);
        if (Sound::SoundManager* sound = Sounds()) sound->Play();
    }
}

void PauseView::OnClickPauseButton() {
    // Not from behind another open panel (the fail panel, shown over a run that has ended):
    // paused there, this panel's return to the menu would throw away the ended run's gold and
    // score, which the fail panel's return banks. A tap, a key and a lost focus alike.
    if (!_isPaused) {
        engine::SceneObject* front = engine::UISystem::Of(GetScene()).Focus().FindFrontPanelNow(engine::UISystem::Of(GetScene()));
        if (front && front != _panel.Get()) return;
    }
    engine::Time::SetTimeScale(0);
    ShowSprite(_pauseButtonImage, _continueSprite);
    if (engine::SceneObject* panel = _panel.Get()) panel->SetActive(true);
    _isPaused = true;
}

void PauseView::OnClickContinueButton() {
    engine::Time::SetTimeScale(1);
    ShowSprite(_pauseButtonImage, _pauseSprite);
    if (engine::SceneObject* panel = _panel.Get()) panel->SetActive(false);
    _isPaused = false;
}

void PauseView::OnClickReturnMenuButton() {
    // The abandoned run is not banked: gold, high score and the rating counter stay as they are.
    if (Core::GameController* game = Core::GameController::Instance(); game && game->GameState)
        game->GameState->SwitchState(Core::StateType::MenuState, nullptr);
    else
        engine::Log::Error("PauseView: no game state to return to the menu with");
    engine::Time::SetTimeScale(1);
    _isPaused = false;
}

void PauseView::OnClickSfxButton() {
    // The click sounds at the volume stored before this press: heard when switching off.
    if (Sound::SoundManager* sound = Sounds()) sound->PlaySfxSound(Sound::SFXSoundType::Button);
    ShowSprite(_sfxAudioImage, Sound::SwitchSfx(SFX_MAX_VOLUME) ? _sfxActiveAudioSprite : _sfxDeActiveAudioSprite);
}

void PauseView::OnClickMusicButton() {
    if (Sound::SoundManager* sound = Sounds()) sound->PlaySfxSound(Sound::SFXSoundType::Button);
    ShowSprite(_musicAudioImage, Sound::SwitchMusic(MAX_VOLUME) ? _musicActiveAudioSprite : _musicDeActiveAudioSprite);
}

}  // namespace ToviRunner::UI
