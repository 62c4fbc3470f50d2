// RawImage: one picture that is not in the sprite atlas (a decoded download, a file) drawn
// over its rectangle as one quad, tinted by its colour. With `_preserveAspect` (the default)
// it keeps the picture's proportions: as large as fits, centred in its rectangle.
//
// A picture never changes once given: a new picture is a new RgbaImage. The UI pass uploads
// each picture into a texture of its own the first time it draws it, and lets the texture
// go once nobody holds the picture any more. Without a picture nothing is drawn and nothing
// is hit.
#pragma once

#include <memory>

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/ui/sprites.h"

namespace engine {

template <class T>
class FieldList;
struct UIRect;

class RawImage : public Component {
public:
    static void Reflect(FieldList<RawImage>& f);

    const std::shared_ptr<const RgbaImage>& Picture() const { return _picture; }
    // nullptr (or an empty image) clears it.
    void SetPicture(std::shared_ptr<const RgbaImage> picture);
    bool HasPicture() const { return _picture != nullptr; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool preserve) { _preserveAspect = preserve; }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool target) { _raycastTarget = target; }

    // Where a picture of `width` x `height` pixels lands inside `rect`.
    static UIRect Fit(const UIRect& rect, int width, int height, bool preserveAspect);

    // "texture": "WxH" of the picture, or null.
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    std::shared_ptr<const RgbaImage> _picture;
    Color _color{1, 1, 1, 1};
    bool _preserveAspect = true;
    bool _raycastTarget = true;
};

}  // namespace engine
