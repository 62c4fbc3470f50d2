/*
 * Flattens the canvases' object trees into a draw list and a hit list, and resolves pointer
 * presses against the hit list. Refresh starts a walk at each outermost canvas; Visit hands a Node
 * from parent to child and appends entries, and both lists are then sorted bottom first. TopHit
 * and TopHitIndex only read the hits of the last Refresh, so HitTest, ButtonAt and Taps refresh
 * before using them. ScreenRect needs neither list: it lays out just the chain of objects above
 * the one asked about.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/ui/focus.h"
#include "engine/ui/font.h"
#include "engine/ui/raw_image.h"

namespace engine {

namespace {
Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
// Bounds the stack array of ScreenRect; an object deeper than this below its root canvas gets an
// empty rectangle there.
constexpr int MAX_DEPTH = 128;
}  // namespace

// ---- Canvases ---------------------------------------------------------------------------

// The font is read with the first canvas, not in the middle of a frame's layout.
UISystem::UISystem(Scene&) : _focus(std::make_unique<FocusNavigator>()) { (void)Font::Default(); }

// Defined here because the header only forward-declares FocusNavigator, and deleting it through
// the unique_ptr needs the full type.
UISystem::~UISystem() = default;

// Appending keeps the list in enabling order, which decides ties of sorting order; the search
// keeps a canvas from being listed, and so drawn, twice.
void UISystem::AddCanvas(Canvas& canvas) {
    if (std::find(_canvases.begin(), _canvases.end(), &canvas) == _canvases.end()) _canvases.push_back(&canvas);
}

void UISystem::RemoveCanvas(Canvas& canvas) {
    auto it = std::find(_canvases.begin(), _canvases.end(), &canvas);
    if (it != _canvases.end()) _canvases.erase(it);
}

const Canvas* UISystem::EnabledCanvas(const SceneObject& object) {
    for (const auto& c : object.Components())
        if (auto* canvas = dynamic_cast<const Canvas*>(c.get()); canvas && canvas->Enabled()) return canvas;
    return nullptr;
}

// Climbs to the very top instead of stopping at the first canvas, so the outermost enabled one
// wins; nested canvases are laid out inside it.
const Canvas* UISystem::RootCanvasOf(const SceneObject& object) const {
    const Canvas* root = nullptr;
    for (const Transform* t = &object.GetTransform(); t; t = t->Parent())
        if (const Canvas* c = EnabledCanvas(t->GetSceneObject())) root = c;
    return root;
}

float UISystem::ScaleFactor(const Canvas& canvas, Vec2 screen) {
    Vec2 ref = canvas.ReferenceResolution();
    // Written as !(x > 0) so that NaN is refused along with zero and negatives. The fallback of 1
    // also keeps RootNode's division by the factor valid.
    if (!(ref.x > 0 && ref.y > 0) || !(screen.x > 0 && screen.y > 0)) return 1;
    // A blend in log space: halfway between "twice as wide" and "half as tall" is 1.
    float logW = std::log2(screen.x / ref.x);
    float logH = std::log2(screen.y / ref.y);
    // With a 1920x1080 reference, a 3840x1080 screen and a match of 0.5, the logs are 1 and 0, so
    // the factor is 2^0.5, about 1.41.
    return std::exp2(Lerp(logW, logH, canvas.MatchWidthOrHeight()));
}

// ---- Layout -----------------------------------------------------------------------------

UIRect UISystem::Node::Screen() const {
    Vec2 a = pivot + Mul(scale, rectMin);
    Vec2 b = pivot + Mul(scale, rectMin + rectSize);
    // A negative scale swaps the corners, hence the min and fabs: pivot 100, scale -2, rectMin -10
    // and size 20 give corners 120 and 80, so min 80 and size 40.
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
}

UISystem::Node UISystem::RootNode(const Canvas& canvas, Vec2 screen) {
    // A screen-covering canvas: its rectangle is the screen, its pivot the screen's centre.
    float f = ScaleFactor(canvas, screen);
    Vec3 s = canvas.GetTransform().LocalScale();
    Node n;
    n.pivot = screen * 0.5f;
    n.scale = {f * s.x, f * s.y};
    // The size is in canvas units: a 1920x1080 screen at factor 1.5 is 1280x720 units, with
    // rectMin at (-640, -360). The canvas's own local scale is left out, so it shrinks or grows
    // the result on screen.
    n.rectSize = screen * (1 / f);
    n.rectMin = n.rectSize * -0.5f;
    return n;
}

// Works in the parent's units, relative to the parent's pivot. On one axis, a parent with rectMin
// -100 and size 200, both anchors at 0.5, sizeDelta 50, pivot 0.5 and anchoredPosition 10 gives
// span 0, size 50, pivotInParent 10 and rectMin -25. With anchors 0 and 1 and sizeDelta -20 the
// child stretches to 180.
UISystem::Node UISystem::ChildNode(const Node& parent, const SceneObject& object) {
    const RectTransform* rt = object.GetComponent<RectTransform>();
    RectLayout l = rt ? rt->Layout() : FILL_PARENT;
    Vec2 anchorMin = parent.rectMin + Mul(parent.rectSize, l.anchorMin);
    Vec2 anchorMax = parent.rectMin + Mul(parent.rectSize, l.anchorMax);
    Vec2 span = anchorMax - anchorMin;
    Vec2 size = span + l.sizeDelta;
    // A sizeDelta more negative than the span would turn the rectangle inside out; it collapses to
    // zero instead.
    size = {std::max(size.x, 0.0f), std::max(size.y, 0.0f)};
    Vec2 pivotInParent = anchorMin + Mul(span, l.pivot) + l.anchoredPosition;
    Vec3 s = object.GetTransform().LocalScale();
    Node n;
    n.pivot = parent.pivot + Mul(parent.scale, pivotInParent);
    n.scale = Mul(parent.scale, {s.x, s.y});
    n.rectSize = size;
    n.rectMin = Mul(size, l.pivot) * -1;
    return n;
}

// Collects the objects from this one up to the root, then lays them out downwards, since each node
// depends on its parent's. The root itself leaves the chain empty and gets the root rectangle. The
// growth Visit gives the focused button is not applied here.
UIRect UISystem::ScreenRect(const SceneObject& object) const {
    const Canvas* root = RootCanvasOf(object);
    if (!root) return {};
    const SceneObject* chain[MAX_DEPTH];
    int depth = 0;
    for (const Transform* t = &object.GetTransform(); t != &root->GetTransform(); t = t->Parent()) {
        if (depth == MAX_DEPTH) return {};
        chain[depth++] = &t->GetSceneObject();
    }
    Node n = RootNode(*root, Input::ScreenSize());
    while (depth > 0) n = ChildNode(n, *chain[--depth]);
    return n.Screen();
}

UIRect UISystem::ScreenRect(const RectTransform& rect) const { return ScreenRect(rect.GetSceneObject()); }

void UISystem::Refresh() {
    _draw.clear();
    _hits.clear();
    // Counts on across all canvases of one Refresh, so canvases of equal sorting order stay in
    // enabling order.
    _sequence = 0;
    const Button* focused = _focus->RingShown() ? _focus->Focused() : nullptr;
    _ringObject = focused ? &focused->GetSceneObject() : nullptr;
    Vec2 screen = Input::ScreenSize();
    for (Canvas* canvas : _canvases) {
        SceneObject& object = canvas->GetSceneObject();
        if (!object.ActiveInHierarchy() || !canvas->Enabled()) continue;
        const Transform* parent = object.GetTransform().Parent();
        if (parent && RootCanvasOf(parent->GetSceneObject())) continue;  // drawn with the canvas above it
        Visit(object, RootNode(*canvas, screen), canvas->SortingOrder());
    }
    // Sequences are unique, so the unstable sort (which allocates nothing) gives one order.
    auto byOrder = [](const auto& a, const auto& b) {
        return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.sequence < b.sequence;
    };
    std::sort(_draw.begin(), _draw.end(), byOrder);
    std::sort(_hits.begin(), _hits.end(), byOrder);
}

void UISystem::Visit(SceneObject& object, const Node& laidOut, int order) {
    if (laidOut.scale.x == 0 || laidOut.scale.y == 0) return;  // shut: nothing below shows or hits
    // Tree order; an object's focus ring is drawn before its image, its image before its
    // picture, and those before its text.
    const uint32_t sequence = _sequence;
    // Reserves one slot each for ring, image, picture and text: the second object visited gets 4
    // to 7. A new kind of piece would need a wider step.
    _sequence += 4;
    Node node = laidOut;
    if (&object == _ringObject) {
        // The focused button grows about its centre, its children with it, over a white
        // outline a little larger still.
        const Vec2 half = node.rectMin + node.rectSize * 0.5f;
        const Vec2 centre = node.pivot + Mul(node.scale, half);
        node.scale = node.scale * FocusNavigator::GROWTH;
        // Moves the pivot so that the centre stays put: with pivot 100, scale 1, half 20 and a
        // growth of 1.1, the centre is 120 and the new pivot 98.
        node.pivot = centre - Mul(node.scale, half);
        UIRect ring = node.Screen();
        const Vec2 width{FocusNavigator::RING_WIDTH * std::fabs(node.scale.x),
                         FocusNavigator::RING_WIDTH * std::fabs(node.scale.y)};
        ring.min = ring.min - width;
        ring.size = ring.size + width * 2;
        DrawEntry& e = _draw.emplace_back();
        e.object = &object;
        e.kind = DrawKind::Image;
        e.sortingOrder = order;
        e.rect = ring;
        e.color = {1, 1, 1, 1};
        e.sprite = FocusNavigator::RING_SPRITE;
        e.sequence = sequence;
    }
    UIRect rect = node.Screen();
    const Image* image = nullptr;
    const Text* text = nullptr;
    const Button* button = nullptr;
    const RawImage* raw = nullptr;
    // The first enabled component of each kind counts. A raw image without a picture is passed
    // over, so a later one that has a picture can still be used.
    for (const auto& c : object.Components()) {
        if (!c->Enabled()) continue;
        if (auto* i = dynamic_cast<const Image*>(c.get()); i && !image) image = i;
        else if (auto* t = dynamic_cast<const Text*>(c.get()); t && !text) text = t;
        else if (auto* b = dynamic_cast<const Button*>(c.get()); b && !button) button = b;
        else if (auto* p = dynamic_cast<const RawImage*>(c.get()); p && !raw && p->HasPicture()) raw = p;
    }
    // An empty rectangle lists nothing for this object, but its children are still visited: their
    // sizeDelta can give them an area of their own.
    if (!rect.Empty()) {
        if (image) {
            DrawEntry& e = _draw.emplace_back();
            e.object = &object;
            e.kind = DrawKind::Image;
            e.sortingOrder = order;
            e.rect = rect;
            e.color = image->GetColor();
            e.sprite = image->Sprite();
            e.fillMethod = image->GetFillMethod();
            e.fillAmount = image->FillAmount();
            e.fillOrigin = image->FillOrigin();
            e.fillClockwise = image->FillClockwise();
            e.look = !button               ? ButtonLook::None
                     : button->IsPressed() ? ButtonLook::Pressed
                     : button->Interactable() ? ButtonLook::Normal
                                              : ButtonLook::Disabled;
            e.sequence = sequence + 1;
        }
        if (raw) {
            const RgbaImage& picture = *raw->Picture();
            DrawEntry& e = _draw.emplace_back();
            e.object = &object;
            e.kind = DrawKind::Picture;
            e.sortingOrder = order;
            e.rect = RawImage::Fit(rect, picture.width, picture.height, raw->PreserveAspect());
            e.color = raw->GetColor();
            e.picture = &picture;
            e.sequence = sequence + 2;
        }
        if (text) {
            DrawEntry& e = _draw.emplace_back();
            e.object = &object;
            e.kind = DrawKind::Text;
            e.sortingOrder = order;
            e.rect = rect;
            e.color = text->GetColor();
            e.text = text->GetText();
            float size = text->FontSize();
            // Best fit compares against the unscaled rectangle, in canvas units; the scale comes
            // in afterwards, so 24 units at a scale of 1.5 become 36 pixels.
            if (text->BestFit()) size = BestFitSize(Font::Default(), e.text, size, text->MinFontSize(), node.rectSize);
            e.fontSize = size * std::fabs(node.scale.y);
            e.alignment = text->Alignment();
            e.verticalAlignment = text->VerticalAlignment();
            e.sequence = sequence + 3;
        }
        bool target = (image && image->RaycastTarget()) || (text && text->RaycastTarget()) ||
                      (raw && raw->RaycastTarget()) || (button && !image);
        // One entry per object, however many of its widgets are targets, with the grown rectangle
        // if it has the focus ring.
        if (target) _hits.push_back({&object, order, sequence, rect});
    }
    for (Transform* child : object.GetTransform().Children()) {
        SceneObject& c = child->GetSceneObject();
        if (!c.ActiveInHierarchy()) continue;
        const Canvas* nested = EnabledCanvas(c);
        // A nested canvas is placed like any other child and only changes the sorting order for
        // its subtree.
        Visit(c, ChildNode(node, c), nested ? nested->SortingOrder() : order);
    }
}

// The reference is to a reused member: the next Refresh, including those made by HitTest, ButtonAt
// and Taps, rewrites its contents.
const std::vector<DrawEntry>& UISystem::DrawList() {
    Refresh();
    return _draw;
}

// ---- Hits and taps ----------------------------------------------------------------------

SceneObject* UISystem::TopHit(Vec2 screen) const {
    const size_t i = TopHitIndex(screen);
    return i < _hits.size() ? _hits[i].object : nullptr;
}

size_t UISystem::TopHitIndex(Vec2 screen) const {
    // The list is sorted bottom first, so the first match from the back is the topmost.
    for (size_t i = _hits.size(); i-- > 0;)
        if (_hits[i].rect.Contains(screen)) return i;
    return _hits.size();
}

// Stops at the nearest enabled button even if it cannot be pressed, so the tap does not pass on to
// a button further up.
Button* UISystem::ButtonFor(SceneObject* hit) {
    for (Transform* t = hit ? &hit->GetTransform() : nullptr; t; t = t->Parent())
        if (Button* b = t->GetSceneObject().GetComponent<Button>(); b && b->Enabled()) return b;
    return nullptr;
}

SceneObject* UISystem::HitTest(Vec2 screen) {
    Refresh();
    return TopHit(screen);
}

Button* UISystem::ButtonAt(Vec2 screen) {
    Refresh();
    return ButtonFor(TopHit(screen));
}

void UISystem::FrameBegin(Scene&) {
    Taps();
    _focus->BeginFrame(*this);
}

void UISystem::Frame(Scene&) { _focus->AfterUpdates(*this); }

void UISystem::Taps() {
    const bool down = Input::GetPointerDown(), up = Input::GetPointerUp();
    const Vec2 p = Input::PointerPosition();
    if (!down && !up) {
        // Held: the pressed look follows the pointer on and off the button.
        if (Button* b = _held.Get()) b->_pressed = b->CanBePressed() && ScreenRect(b->GetSceneObject()).Contains(p);
        return;
    }
    Refresh();
    // Down is handled before up, so a press and release seen in the same frame still make a click.
    if (down) {
        if (Button* old = _held.Get()) old->_pressed = false;
        Button* b = ButtonFor(TopHit(p));
        _held = b && b->CanBePressed() ? b : nullptr;
        if (Button* held = _held.Get()) held->_pressed = true;
    }
    if (up) {
        Button* b = _held.Get();
        // Cleared before Press, so click handlers already find no held button.
        _held = nullptr;
        if (!b) return;
        b->_pressed = false;
        if (ButtonFor(TopHit(p)) == b) b->Press();
    }
}

}  // namespace engine
