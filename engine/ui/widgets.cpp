#include "engine/ui/widgets.h"

#include "engine/assets/field_codec.h"
#include "engine/core/json_float.h"

namespace engine {

void Canvas::Reflect(FieldList<Canvas>& f) { f.Field("_sortingOrder", &Canvas::_sortingOrder); }

void Text::Reflect(FieldList<Text>& f) {
    f.Field("_text", &Text::_text).Field("_fontSize", &Text::_fontSize).Field("_color", &Text::_color);
}

void Image::Reflect(FieldList<Image>& f) {
    f.Field("_sprite", &Image::_sprite)
        .Field("_fillAmount", &Image::_fillAmount)
        .Field("_fillMethod", &Image::_fillMethod)
        .Field("_color", &Image::_color);
}

void Image::Summarize(nlohmann::ordered_json& out) const {
    out["sprite"] = _sprite;
    if (_fillMethod != FillMethod::None) out["fill"] = JsonFloat(_fillAmount);
}

void Button::Reflect(FieldList<Button>& f) { f.Field("_interactable", &Button::_interactable); }

bool Button::Press() {
    if (!CanBePressed()) return false;
    OnClick.Raise();
    return true;
}

void Button::Summarize(nlohmann::ordered_json& out) const {
    out["interactable"] = _interactable;
    out["enabled"] = Enabled();
}

}  // namespace engine
