/*
 * Lists the layout values for reflection and reports the screen rectangle that results from them.
 */
#include "engine/ui/rect_transform.h"

#include "engine/assets/field_codec.h"
#include "engine/core/json_float.h"
#include "engine/ui/ui_system.h"

namespace engine {

void RectTransform::Reflect(FieldList<RectTransform>& f) {
    f.Field("_anchorMin", &RectTransform::_anchorMin)
        .Field("_anchorMax", &RectTransform::_anchorMax)
        .Field("_pivot", &RectTransform::_pivot)
        .Field("_anchoredPosition", &RectTransform::_anchoredPosition)
        .Field("_sizeDelta", &RectTransform::_sizeDelta);
}

void RectTransform::Summarize(nlohmann::ordered_json& out) const {
    // The component holds only layout inputs, so the UISystem of its scene must work out the
    // rectangle from the parents and canvas too.
    UIRect r = UISystem::Of(GetScene()).ScreenRect(*this);
    out["rect"] = {JsonFloat(r.min.x), JsonFloat(r.min.y), JsonFloat(r.size.x), JsonFloat(r.size.y)};
}

}  // namespace engine
