/*
 * Checks a picture before keeping it, and works out where it lands in its rectangle.
 */
#include "engine/ui/raw_image.h"

#include <algorithm>

#include "engine/assets/field_codec.h"
#include "engine/ui/ui_system.h"

namespace engine {

void RawImage::Reflect(FieldList<RawImage>& f) {
    f.Field("_color", &RawImage::_color)
        .Field("_preserveAspect", &RawImage::_preserveAspect)
        .Field("_raycastTarget", &RawImage::_raycastTarget);
}

void RawImage::SetPicture(std::shared_ptr<const RgbaImage> picture) {
    // RGBA takes four bytes a pixel, so a 2x3 picture must hold exactly 24; a mismatch clears the
    // picture as nullptr would.
    if (picture && (picture->width <= 0 || picture->height <= 0 ||
                    picture->pixels.size() != static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4))
        picture = nullptr;
    _picture = std::move(picture);
}

UIRect RawImage::Fit(const UIRect& rect, int width, int height, bool preserveAspect) {
    if (!preserveAspect || width <= 0 || height <= 0 || rect.Empty()) return rect;
    // The smaller ratio fits both sides: 200x100 in a 100x100 rectangle scales by 0.5 to 100x50,
    // leaving 25 above and below.
    const float scale = std::min(rect.size.x / static_cast<float>(width), rect.size.y / static_cast<float>(height));
    const Vec2 size{static_cast<float>(width) * scale, static_cast<float>(height) * scale};
    return {rect.Center() - size * 0.5f, size};
}

void RawImage::Summarize(nlohmann::ordered_json& out) const {
    if (_picture)
        out["texture"] = std::to_string(_picture->width) + "x" + std::to_string(_picture->height);
    else
        out["texture"] = nullptr;
}

}  // namespace engine
