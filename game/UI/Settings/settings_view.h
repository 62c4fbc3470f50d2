// SettingsView: the menu's settings panel, opened from its round button in the menu's row.
//
// It switches the music and the sound effects (stored at once as "MusicVolume" 0.1 / 0 and
// "SFXVolume" 0.5 / 0, the values the pause panel of a run uses too) and opens the privacy
// policy and the personal-data notice (their addresses are deployment settings, see
// link_settings.h). Its Initialize, when the menu begins, is where both volume keys get
// their first values and where the menu's music starts.
//
// Open and closed differ only in the panel's scale and in which of the open and close
// buttons is shown; the switches act whether the panel is open or not.
#pragma once

#include <string>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"

namespace engine {
template <class T>
class FieldList;
class Transform;
}  // namespace engine

namespace ToviRunner::UI {

class SettingsModel;

class SettingsView : public engine::Component {
public:
    static constexpr float SFX_MAX_VOLUME = 0.5f;
    static constexpr float MAX_VOLUME = 0.1f;

    static void Reflect(engine::FieldList<SettingsView>& f);

    SettingsModel* Model = nullptr;
    float SFXVolume = 0;
    float MusicVolume = 0;

    // Panel shut; missing volumes get their defaults; icons show the stored switches; the
    // music starts when it is on.
    void Initialize();

    void OnClickOpenButton();
    void OnClickCloseButton();
    void OnClickSfxButton();
    void OnClickMusicButton();
    void OnClickPrivacyButton();
    void OnClickEnlightenButton();
    // Opens any address in the system's browser.
    void OpenURL(const std::string& url);

    bool IsOpen() const { return _open; }
    engine::Button* OpenButton() const { return _openButton.Get(); }
    engine::Button* CloseButton() const { return _closeButton.Get(); }
    engine::Button* MusicButton() const { return _musicButton.Get(); }
    engine::Button* SfxButton() const { return _sfxButton.Get(); }
    engine::Button* PrivacyButton() const { return _privacyButton.Get(); }
    engine::Button* EnlightenButton() const { return _enlightenButton.Get(); }
    engine::Transform* SettingPanelTransform() const { return _settingPanelTransform.Get(); }

    void Start() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    void ShowSprite(const engine::Handle<engine::Image>& image, const std::string& sprite);
    void ShowOpenButton(bool open);

    engine::Handle<engine::Image> _sfxAudioImage;
    engine::Handle<engine::Image> _musicAudioImage;
    std::string _sfxActiveAudioSprite;
    std::string _sfxDeActiveAudioSprite;
    std::string _musicActiveAudioSprite;
    std::string _musicDeActiveAudioSprite;
    engine::Handle<engine::Button> _musicButton;
    engine::Handle<engine::Button> _sfxButton;
    engine::Handle<engine::Button> _openButton;
    engine::Handle<engine::Button> _closeButton;
    engine::Handle<engine::Transform> _settingPanelTransform;
    engine::Handle<engine::Button> _privacyButton;
    engine::Handle<engine::Button> _enlightenButton;

    engine::Tween _panelTween;
    bool _open = false;
};

}  // namespace ToviRunner::UI
