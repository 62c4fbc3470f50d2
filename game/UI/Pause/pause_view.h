// PauseView: the pause button of a run and the panel it opens.
//
// Pausing sets the engine's time scale to 0, which stops everything of the run at once: the
// Hero, physics, power-up timers, tweens and timed waits. Nothing else is told. The panel
// resumes the run, abandons it for the menu (not banked), and switches music and effects with
// the same stored values as the menu's settings ("MusicVolume" 0.1 / 0, "SFXVolume" 0.5 / 0).
//
// Escape, P or a controller's start presses the pause button while running and the continue
// button while paused; losing the window's focus presses the pause button when the project
// settings say so. Each acts only when a tap on that button would reach it, so nothing is
// paused from under a full-screen advertisement (whose countdown would then stand still
// behind it), and the keys do not pause while another panel has the keys (the fail panel).
#pragma once

#include <string>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"

namespace engine {
template <class T>
class FieldList;
class SceneObject;
}  // namespace engine

namespace ToviRunner::UI {

class PauseView : public engine::Component {
public:
    static constexpr float SFX_MAX_VOLUME = 0.5f;
    static constexpr float MAX_VOLUME = 0.1f;

    static void Reflect(engine::FieldList<PauseView>& f);

    // Running look, panel hidden, switches showing the stored values; starts the music if on.
    void Initialize();

    void OnClickPauseButton();
    void OnClickContinueButton();
    void OnClickReturnMenuButton();
    void OnClickSfxButton();
    void OnClickMusicButton();

    bool IsPaused() const { return _isPaused; }
    engine::Button* PauseButton() const { return _pauseButton.Get(); }
    engine::Button* ContinueButton() const { return _continueButton.Get(); }
    engine::Button* ReturnMenuButton() const { return _returnMenuButton.Get(); }
    engine::Button* MusicButton() const { return _musicButton.Get(); }
    engine::Button* SfxButton() const { return _sfxButton.Get(); }

    void Start() override;
    void Update() override;
    void Summarize(nlohmann::ordered_json& out) const override { out["paused"] = _isPaused; }

private:
    void ShowSprite(const engine::Handle<engine::Image>& image, const std::string& sprite);

    engine::Handle<engine::Button> _pauseButton;
    engine::Handle<engine::Button> _continueButton;
    engine::Handle<engine::Button> _returnMenuButton;
    engine::Handle<engine::Image> _pauseButtonImage;
    std::string _pauseSprite;
    std::string _continueSprite;
    engine::Handle<engine::SceneObject> _panel;
    engine::Handle<engine::Image> _sfxAudioImage;
    engine::Handle<engine::Image> _musicAudioImage;
    std::string _sfxActiveAudioSprite;
    std::string _sfxDeActiveAudioSprite;
    std::string _musicActiveAudioSprite;
    std::string _musicDeActiveAudioSprite;
    engine::Handle<engine::Button> _musicButton;
    engine::Handle<engine::Button> _sfxButton;

    bool _isPaused = false;
};

}  // namespace ToviRunner::UI
