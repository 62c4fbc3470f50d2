/*
 * Connects the widgets to the scene: canvases and buttons register with the scene's UISystem when
 * enabled and leave it when disabled, and each widget lists its fields by name. A tap comes back
 * from UISystem as Button::Press, which raises OnClick.
 */
#include "engine/ui/widgets.h"

#include "engine/assets/field_codec.h"
#include "engine/core/json_float.h"
#include "engine/scene/scene.h"
#include "engine/ui/focus.h"
#include "engine/ui/ui_system.h"

namespace engine {

void Canvas::Reflect(FieldList<Canvas>& f) {
    f.Field("_sortingOrder", &Canvas::_sortingOrder)
        .Field("_referenceResolution", &Canvas::_referenceResolution)
        .Field("_matchWidthOrHeight", &Canvas::_matchWidthOrHeight);
}

// Joins at the end of the list, so a canvas disabled and enabled again draws over others of equal
// sorting order.
void Canvas::OnEnable() { UISystem::Of(GetScene()).AddCanvas(*this); }

void Canvas::OnDisable() { UISystem::Of(GetScene()).RemoveCanvas(*this); }

void Text::Reflect(FieldList<Text>& f) {
    f.Field("_text", &Text::_text)
        .Field("_fontSize", &Text::_fontSize)
        .Field("_color", &Text::_color)
        .Field("_alignment", &Text::_alignment)
        .Field("_verticalAlignment", &Text::_verticalAlignment)
        .Field("_bestFit", &Text::_bestFit)
        .Field("_minFontSize", &Text::_minFontSize)
        .Field("_raycastTarget", &Text::_raycastTarget);
}

void Image::Reflect(FieldList<Image>& f) {
    f.Field("_sprite", &Image::_sprite)
        .Field("_fillAmount", &Image::_fillAmount)
        .Field("_fillMethod", &Image::_fillMethod)
        .Field("_fillOrigin", &Image::_fillOrigin)
        .Field("_fillClockwise", &Image::_fillClockwise)
        .Field("_color", &Image::_color)
        .Field("_raycastTarget", &Image::_raycastTarget);
}

void Image::Summarize(nlohmann::ordered_json& out) const {
    out["sprite"] = _sprite;
    // The amount is written only when a fill method is set.
    if (_fillMethod != FillMethod::None) out["fill"] = JsonFloat(_fillAmount);
}

void Button::Reflect(FieldList<Button>& f) {
    f.Field("_interactable", &Button::_interactable)
        .Field("_focusable", &Button::_focusable)
        .Field("_focusPrimary", &Button::_focusPrimary)
        .Field("_focusCancel", &Button::_focusCancel);
}

// A refused press changes nothing and returns false. The count goes up before OnClick, so handlers
// see it with this press included.
bool Button::Press() {
    if (!CanBePressed()) return false;
    ++_pressCount;
    OnClick.Raise();
    return true;
}

void Button::OnEnable() { UISystem::Of(GetScene()).Focus().Add(*this); }

void Button::OnDisable() {
    // A button disabled in mid-press loses its pressed look here, without waiting for the next
    // Taps.
    _pressed = false;
    UISystem::Of(GetScene()).Focus().Remove(*this);
}

void Button::Summarize(nlohmann::ordered_json& out) const {
    // Reports the two flags separately, not the combined answer of CanBePressed.
    out["interactable"] = _interactable;
    out["enabled"] = Enabled();
    // Only while the focus ring shows on it: what a keyboard player sees.
    if (UISystem::Of(GetScene()).Focus().ShowsRingOn(*this)) out["focused"] = true;
}

}  // namespace engine
