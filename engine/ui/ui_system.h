// UISystem: lays out the scene's canvases, lists what to draw in order, and turns pointer
// presses into button clicks. The same with or without a window: the renderer only reads
// the draw list.
//
// Order. Every drawn piece belongs to the nearest enabled canvas above it; pieces are in
// ascending sorting order of that canvas, then in tree order (depth first, siblings in
// order), so later siblings are drawn over earlier ones. Canvases of equal order draw in the
// order they were enabled. Hit testing walks the same order from the top.
//
// What counts. Only objects active in the hierarchy under an enabled, active canvas; an
// object scaled to zero on either axis (a shut panel) hides and un-hits itself and all below
// it. A raycast target is an enabled image, text or raw image (one with a picture) whose
// `_raycastTarget` is set, or a button without an image (its bare rectangle, so a text-only
// button still takes taps). An object draws its image, then its raw image, then its text.
//
// Taps. A pointer press on the topmost raycast target picks the nearest enabled button at or
// above it; if that button can be pressed it is held (`Button::IsPressed` while the pointer
// stays over it) and clicked once on a release whose topmost target leads to it again.
// A button that cannot be pressed swallows the tap.
//
// Layout is computed when asked for: on a pointer press or release, by DrawList, HitTest
// and ScreenRect; never on a frame without pointer events. Rebuilding reuses its buffers,
// so a steady frame allocates nothing.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/scene/handle.h"
#include "engine/scene/scene.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"

namespace engine {

class FocusNavigator;

// A rectangle in screen pixels, y up from the bottom-left.
struct UIRect {
    Vec2 min{};
    Vec2 size{};
    Vec2 Max() const { return min + size; }
    Vec2 Center() const { return min + size * 0.5f; }
    bool Empty() const { return !(size.x > 0 && size.y > 0); }
    // Half-open, so two rectangles that share an edge never both contain a point.
    bool Contains(Vec2 p) const { return !Empty() && p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y; }
};

enum class DrawKind : uint8_t { Image, Text, Picture };
// How a button's own image looks: not a button, idle, held down, not pressable.
enum class ButtonLook : uint8_t { None, Normal, Pressed, Disabled };

// One piece to draw. Views of strings point into the components: valid until the scene
// changes them, so read an entry in the frame it was listed.
struct DrawEntry {
    SceneObject* object = nullptr;
    DrawKind kind = DrawKind::Image;
    int sortingOrder = 0;
    UIRect rect;
    Color color{};
    // Images.
    std::string_view sprite;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;
    int fillOrigin = 0;
    bool fillClockwise = true;
    ButtonLook look = ButtonLook::None;
    // Pictures (RawImage): the pixels, held by the component; `rect` is where they land.
    const RgbaImage* picture = nullptr;
    // Texts: the size in screen pixels after best fit and canvas scaling.
    std::string_view text;
    float fontSize = 0;
    TextAlign alignment = TextAlign::Center;
    TextVerticalAlign verticalAlignment = TextVerticalAlign::Middle;
    uint32_t sequence = 0;  // tree order, for ties of sorting order
};

class UISystem final : public SceneSystem {
public:
    explicit UISystem(Scene& scene);
    ~UISystem() override;
    static UISystem& Of(Scene& scene) { return scene.System<UISystem>(); }

    // After input (100), before tweens (200): a tap seen this frame is clicked this frame.
    int Order() const override { return 150; }
    void FrameBegin(Scene&) override;
    // After the frame's updates: the focus's Return and Escape (focus.h).
    void Frame(Scene&) override;

    // Keys and game controllers on the panels (focus.h).
    FocusNavigator& Focus() { return *_focus; }
    const FocusNavigator& Focus() const { return *_focus; }

    // Pixels per canvas unit of a screen-covering canvas at the current screen size.
    static float ScaleFactor(const Canvas& canvas, Vec2 screen);
    // The rectangle on screen now (empty if the object is under no enabled canvas).
    UIRect ScreenRect(const RectTransform& rect) const;
    UIRect ScreenRect(const SceneObject& object) const;
    // The topmost raycast target at `screen`, or nullptr.
    SceneObject* HitTest(Vec2 screen);
    // The button a tap at `screen` would go to (pressable or not), or nullptr.
    Button* ButtonAt(Vec2 screen);
    // Everything to draw now, bottom first.
    const std::vector<DrawEntry>& DrawList();
    // The button held down by the pointer, or nullptr.
    Button* HeldButton() const { return _held.Get(); }

    // Lays out again now (DrawList and HitTest do it themselves).
    void Refresh();

private:
    friend class Canvas;
    friend class FocusNavigator;
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);

    // A node of the layout: its rectangle relative to its pivot in canvas units (`rectMin`,
    // `rectSize`), where the pivot is on screen, and screen pixels per unit on each axis.
    struct Node {
        Vec2 pivot{};
        Vec2 scale{};
        Vec2 rectMin{};
        Vec2 rectSize{};
        UIRect Screen() const;
    };
    static Node RootNode(const Canvas& canvas, Vec2 screen);
    static Node ChildNode(const Node& parent, const SceneObject& object);
    static const Canvas* EnabledCanvas(const SceneObject& object);
    const Canvas* RootCanvasOf(const SceneObject& object) const;
    void Visit(SceneObject& object, const Node& node, int order);
    SceneObject* TopHit(Vec2 screen) const;
    // The index in _hits of the topmost hit at `screen`, or _hits.size().
    size_t TopHitIndex(Vec2 screen) const;
    static Button* ButtonFor(SceneObject* hit);
    // Pointer presses and releases into button clicks.
    void Taps();

    struct HitEntry {
        SceneObject* object;
        int sortingOrder;
        uint32_t sequence;
        UIRect rect;
    };

    std::vector<Canvas*> _canvases;  // enabled, in the order they were enabled
    std::vector<DrawEntry> _draw;
    std::vector<HitEntry> _hits;
    uint32_t _sequence = 0;
    Handle<Button> _held;
    std::unique_ptr<FocusNavigator> _focus;
    const SceneObject* _ringObject = nullptr;  // during Refresh: the button showing the focus
};

}  // namespace engine
