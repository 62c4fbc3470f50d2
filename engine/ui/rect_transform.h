// RectTransform: where a UI object's rectangle sits inside its parent's.
//
// Anchors are fractions of the parent's rectangle (0,0 its bottom-left, 1,1 its top-right);
// equal anchors pin a point, apart they stretch with the parent. The rectangle's size is
// the anchors' span plus `_sizeDelta`, and its pivot (a fraction of its own rectangle) sits
// `_anchoredPosition` away from the anchors' point chosen by the pivot. Units are those of
// the canvas's reference resolution.
//
// The object's Transform keeps what it always holds for UI: the local scale (about the
// pivot, so panels scale open from their pivot) and the sibling order (later siblings are
// drawn over earlier ones). Its local position is not used by layout. A UI object without
// a RectTransform fills its parent's rectangle.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace engine {

template <class T>
class FieldList;

// The five values that place a rectangle, as layout reads them.
struct RectLayout {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
};
// What an object without a RectTransform gets: the whole of its parent.
inline constexpr RectLayout FILL_PARENT{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

class RectTransform : public Component {
public:
    static void Reflect(FieldList<RectTransform>& f);

    Vec2 AnchorMin() const { return _anchorMin; }
    Vec2 AnchorMax() const { return _anchorMax; }
    Vec2 Pivot() const { return _pivot; }
    Vec2 AnchoredPosition() const { return _anchoredPosition; }
    Vec2 SizeDelta() const { return _sizeDelta; }
    void SetAnchors(Vec2 min, Vec2 max) {
        _anchorMin = min;
        _anchorMax = max;
    }
    void SetPivot(Vec2 pivot) { _pivot = pivot; }
    void SetAnchoredPosition(Vec2 position) { _anchoredPosition = position; }
    void SetSizeDelta(Vec2 size) { _sizeDelta = size; }

    RectLayout Layout() const { return {_anchorMin, _anchorMax, _pivot, _anchoredPosition, _sizeDelta}; }

    // Dumps "rect": [x, y, width, height], where it is on screen now in pixels from the
    // bottom-left (all 0 under no enabled canvas), so scripts can point at it.
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    Vec2 _anchorMin{0.5f, 0.5f};
    Vec2 _anchorMax{0.5f, 0.5f};
    Vec2 _pivot{0.5f, 0.5f};
    Vec2 _anchoredPosition{};
    Vec2 _sizeDelta{100, 100};
};

}  // namespace engine
