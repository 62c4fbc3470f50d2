#include "engine/ui/rect_transform.h"

#include "engine/assets/field_codec.h"

namespace engine {

void RectTransform::Reflect(FieldList<RectTransform>& f) {
    f.Field("_anchorMin", &RectTransform::_anchorMin)
        .Field("_anchorMax", &RectTransform::_anchorMax)
        .Field("_pivot", &RectTransform::_pivot)
        .Field("_anchoredPosition", &RectTransform::_anchoredPosition)
        .Field("_sizeDelta", &RectTransform::_sizeDelta);
}

}  // namespace engine
