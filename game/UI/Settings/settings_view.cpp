/*
 * Runs the settings panel on top of the player store, which holds the real state of both sound
 * switches. Start wires the buttons, and Initialize shuts the panel, fills in missing volumes and
 * draws the icons from what is stored. After that each press goes straight from its button to a
 * handler, which plays the click, changes the state and redraws. The volume fields of the view are
 * copies for reporting: no handler here reads them to decide anything.
 */
#include "game/UI/Settings/settings_view.h"

#include "engine/assets/field_codec.h"
#include "engine/core/url.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "game/Environment/link_settings.h"
#include "game/Environment/panel_motion.h"
#include "game/Sound/sound_manager.h"

namespace ToviRunner::UI {

namespace {

Sound::SoundManager* Sounds() { return Sound::SoundManager::Instance(); }

void PlayClick() {
    if (Sound::SoundManager* sound = Sounds()) sound->PlaySfxSound(Sound::SFXSoundType::Button);
}

// The handler is a template argument, so each button gets its own callback with no stored function
// object. A button missing from the template is skipped.
template <auto Handler>
void Listen(const engine::Handle<engine::Button>& button, SettingsView* view) {
    if (engine::Button* b = button.Get()) {
        // Emptying the list first keeps a repeated Start from adding the handler twice, which
        // would run it twice for one press. It also drops handlers that anyone else added before
        // Start.
        b->OnClick.Clear();
        b->OnClick.Add<Handler>(view);
    }
}

}  // namespace

void SettingsView::Reflect(engine::FieldList<SettingsView>& f) {
    f.Field("_sfxAudioImage", &SettingsView::_sfxAudioImage)
        .Field("_musicAudioImage", &SettingsView::_musicAudioImage)
        .Field("_sfxActiveAudioSprite", &SettingsView::_sfxActiveAudioSprite)
        .Field("_sfxDeActiveAudioSprite", &SettingsView::_sfxDeActiveAudioSprite)
        .Field("_musicActiveAudioSprite", &SettingsView::_musicActiveAudioSprite)
        .Field("_musicDeActiveAudioSprite", &SettingsView::_musicDeActiveAudioSprite)
        .Field("_musicButton", &SettingsView::_musicButton)
        .Field("_sfxButton", &SettingsView::_sfxButton)
        .Field("_openButton", &SettingsView::_openButton)
        .Field("_closeButton", &SettingsView::_closeButton)
        .Field("_settingPanelTransform", &SettingsView::_settingPanelTransform)
        .Field("_privacyButton", &SettingsView::_privacyButton)
        .Field("_enlightenButton", &SettingsView::_enlightenButton);
}

void SettingsView::Start() {
    Listen<&SettingsView::OnClickMusicButton>(_musicButton, this);
    Listen<&SettingsView::OnClickSfxButton>(_sfxButton, this);
    Listen<&SettingsView::OnClickOpenButton>(_openButton, this);
    Listen<&SettingsView::OnClickCloseButton>(_closeButton, this);
    Listen<&SettingsView::OnClickPrivacyButton>(_privacyButton, this);
    Listen<&SettingsView::OnClickEnlightenButton>(_enlightenButton, this);
}

void SettingsView::ShowSprite(const engine::Handle<engine::Image>& image, const std::string& sprite) {
    if (engine::Image* i = image.Get()) i->SetSprite(sprite);
}

// Both buttons change in one place so that one hides as the other shows: true shows the open
// button, false the close button.
void SettingsView::ShowOpenButton(bool open) {
    if (engine::Button* b = _openButton.Get()) b->GetSceneObject().SetActive(open);
    if (engine::Button* b = _closeButton.Get()) b->GetSceneObject().SetActive(!open);
}

void SettingsView::Initialize() {
    if (engine::Transform* panel = _settingPanelTransform.Get()) Environment::ShutPanel(_panelTween, *panel);
    _open = false;
    ShowOpenButton(true);

    engine::PlayerStore& store = engine::Store::Get();
    // The test is for the key and not for a zero value, because 0 is what a player who switched
    // the sound off has stored. Defaulting on zero would switch it on again at every menu. This
    // must come before the reads below, so that a first launch sees 0.5 and 0.1.
    if (!store.HasKey("SFXVolume")) store.SetFloat("SFXVolume", SFX_MAX_VOLUME);
    if (!store.HasKey("MusicVolume")) store.SetFloat("MusicVolume", MAX_VOLUME);
    const float sfxVolume = store.GetFloat("SFXVolume");
    const float musicVolume = store.GetFloat("MusicVolume");
    ShowSprite(_sfxAudioImage, sfxVolume != 0 ? _sfxActiveAudioSprite : _sfxDeActiveAudioSprite);
    if (musicVolume != 0) {
        ShowSprite(_musicAudioImage, _musicActiveAudioSprite);
        if (Sound::SoundManager* sound = Sounds()) sound->Play();
    } else {
        ShowSprite(_musicAudioImage, _musicDeActiveAudioSprite);
    }
    // Summarize reports these copies, so every path that changes a stored volume here has to
    // refresh them too.
    SFXVolume = sfxVolume;
    MusicVolume = musicVolume;
}

void SettingsView::OnClickOpenButton() {
    PlayClick();
    ShowOpenButton(false);
    _open = true;
    if (engine::Transform* panel = _settingPanelTransform.Get()) Environment::OpenPanel(_panelTween, *panel);
}

void SettingsView::OnClickCloseButton() {
    PlayClick();
    ShowOpenButton(true);
    _open = false;
    if (engine::Transform* panel = _settingPanelTransform.Get()) Environment::ClosePanel(_panelTween, *panel);
}

void SettingsView::OnClickSfxButton() {
    // The click sounds at the volume stored before this press: heard when switching off.
    PlayClick();
    // The returned state, not the view's own copy, picks both the icon and the new value: on gives
    // 0.5, off gives 0.
    const bool on = Sound::SwitchSfx(SFX_MAX_VOLUME);
    ShowSprite(_sfxAudioImage, on ? _sfxActiveAudioSprite : _sfxDeActiveAudioSprite);
    SFXVolume = on ? SFX_MAX_VOLUME : 0;
}

void SettingsView::OnClickMusicButton() {
    // Played before the switch, as for the effects, so both buttons answer a press in the same
    // order.
    PlayClick();
    const bool on = Sound::SwitchMusic(MAX_VOLUME);
    ShowSprite(_musicAudioImage, on ? _musicActiveAudioSprite : _musicDeActiveAudioSprite);
    MusicVolume = on ? MAX_VOLUME : 0;
}

void SettingsView::OnClickPrivacyButton() { OpenURL(Environment::LinkAddress(Environment::Link::PrivacyPolicy)); }

void SettingsView::OnClickEnlightenButton() {
    OpenURL(Environment::LinkAddress(Environment::Link::PersonalDataNotice));
}

void SettingsView::OpenURL(const std::string& url) {
    // An empty address opens nothing, so a link without an address leaves its button without
    // effect.
    if (!url.empty()) engine::Url::Open(url);
}

void SettingsView::Summarize(nlohmann::ordered_json& out) const {
    out["open"] = _open;
    out["SFXVolume"] = SFXVolume;
    out["MusicVolume"] = MusicVolume;
}

}  // namespace ToviRunner::UI
