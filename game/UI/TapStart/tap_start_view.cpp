/*
 * Turns a click or a space press into a single SwitchState, both through OnClickTapStartButton so
 * that they share its guard.
 */
#include "game/UI/TapStart/tap_start_view.h"

#include "engine/assets/field_codec.h"
#include "engine/input/input.h"

namespace ToviRunner::UI {

void TapStartView::Reflect(engine::FieldList<TapStartView>& f) {
    f.Field("_tapStartButton", &TapStartView::_tapStartButton);
}

void TapStartView::Start() {
    if (engine::Button* button = _tapStartButton.Get()) {
        button->OnClick.Clear();
        button->OnClick.Add<&TapStartView::OnClickTapStartButton>(this);
    }
}

void TapStartView::Update() {
    if (engine::Input::GetKeyDown(engine::Key::Space)) OnClickTapStartButton();
}

void TapStartView::OnClickTapStartButton() {
    if (_asked || IsDestroyPending()) return;
    // Set before raising, so a handler that leads back here finds it set. Nothing clears it, so
    // asking again takes a new view.
    _asked = true;
    SwitchState.Raise(Core::StateType::PlayState, nullptr);
}

}  // namespace ToviRunner::UI
