#include "engine/ui/focus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/input/input.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {

constexpr Key DIRECTION_KEYS[] = {Key::Up,   Key::Down,   Key::Left,   Key::Right,   Key::W,       Key::S,
                                  Key::A,    Key::D,      Key::PadUp,  Key::PadDown, Key::PadLeft, Key::PadRight};
constexpr FocusMove DIRECTION_MOVES[] = {FocusMove::Up,   FocusMove::Down, FocusMove::Left, FocusMove::Right,
                                         FocusMove::Up,   FocusMove::Down, FocusMove::Left, FocusMove::Right,
                                         FocusMove::Up,   FocusMove::Down, FocusMove::Left, FocusMove::Right};

}  // namespace

void FocusNavigator::Add(Button& button) {
    if (std::find(_buttons.begin(), _buttons.end(), &button) != _buttons.end()) return;
    _buttons.push_back(&button);
    // The scratch lists never grow in a frame.
    _candidates.reserve(_buttons.size());
    _rects.reserve(_buttons.size());
    _hitIndex.reserve(_buttons.size());
    _panels.reserve(_buttons.size());
}

void FocusNavigator::Remove(Button& button) {
    auto it = std::find(_buttons.begin(), _buttons.end(), &button);
    // The candidate list may still name it: it is rebuilt before every read.
    if (it != _buttons.end()) _buttons.erase(it);
}

bool FocusNavigator::MightShow(const Button& button) {
    if (!button.Focusable() || !button.CanBePressed()) return false;
    for (const Transform* t = &button.GetTransform(); t; t = t->Parent()) {
        const Vec3 s = t->LocalScale();
        if (s.x == 0 || s.y == 0) return false;
    }
    return true;
}

bool FocusNavigator::AnyMightShow() const {
    return std::any_of(_buttons.begin(), _buttons.end(), [](const Button* b) { return MightShow(*b); });
}

SceneObject* FocusNavigator::PanelOf(const Button& button) {
    for (Transform* t = button.GetTransform().Parent(); t; t = t->Parent())
        if (const FocusPanel* p = t->GetSceneObject().GetComponent<FocusPanel>(); p && p->Enabled())
            return &t->GetSceneObject();
    return nullptr;
}

int FocusNavigator::Nearest(const UIRect& from, FocusMove move, std::span<const UIRect> candidates) {
    static constexpr Vec2 DIRECTIONS[] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
    const Vec2 d = DIRECTIONS[static_cast<int>(move)];
    const Vec2 c = from.Center();
    int best = -1;
    float bestScore = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < candidates.size(); ++i) {
        const UIRect& r = candidates[i];
        // Ahead: its near edge lies beyond this one's centre, so a neighbour in the same row
        // is never "up" for being a pixel higher.
        const bool ahead = move == FocusMove::Up     ? r.min.y > c.y
                           : move == FocusMove::Down ? r.Max().y < c.y
                           : move == FocusMove::Left ? r.Max().x < c.x
                                                     : r.min.x > c.x;
        if (!ahead) continue;
        const Vec2 v = r.Center() - c;
        const float along = v.x * d.x + v.y * d.y;
        const float across = std::fabs(v.x * d.y - v.y * d.x);
        // Within about 63 degrees of the way pressed: "left" from the top of a card does not
        // land on a button at its bottom left.
        if (across > 2 * along) continue;
        const float score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void FocusNavigator::FindFrontPanel(UISystem& ui) {
    ui.Refresh();
    _candidates.clear();
    _rects.clear();
    _hitIndex.clear();
    _panels.clear();
    // An open panel before the screen's own buttons; of panels, the one drawn on top.
    size_t front = 0;
    SceneObject* frontPanel = nullptr;
    for (Button* b : _buttons) {
        if (!MightShow(*b)) continue;
        const UIRect rect = ui.ScreenRect(b->GetSceneObject());
        if (rect.Empty()) continue;
        const size_t hit = ui.TopHitIndex(rect.Center());
        if (hit >= ui._hits.size() || UISystem::ButtonFor(ui._hits[hit].object) != b) continue;  // covered
        SceneObject* panel = PanelOf(*b);
        if (panel && (!frontPanel || hit > front)) {
            front = hit;
            frontPanel = panel;
        }
        _candidates.push_back(b);
        _rects.push_back(rect);
        _hitIndex.push_back(hit);
        _panels.push_back(panel);
    }
    // Keep that group's, in drawing order (a few buttons: insertion sort, no allocation).
    size_t kept = 0;
    for (size_t i = 0; i < _candidates.size(); ++i) {
        if (_panels[i] != frontPanel) continue;
        size_t j = kept++;
        Button* b = _candidates[i];
        const UIRect r = _rects[i];
        const size_t h = _hitIndex[i];
        for (; j > 0 && _hitIndex[j - 1] > h; --j) {
            _candidates[j] = _candidates[j - 1];
            _rects[j] = _rects[j - 1];
            _hitIndex[j] = _hitIndex[j - 1];
        }
        _candidates[j] = b;
        _rects[j] = r;
        _hitIndex[j] = h;
    }
    _candidates.resize(kept);
    _rects.resize(kept);
    _hitIndex.resize(kept);

    const bool sameGroup = _hasKeys && _panel.Get() == frontPanel;
    _panel = frontPanel;
    _hasKeys = kept > 0;
    if (!_hasKeys) {
        _focused = nullptr;
        return;
    }
    if (sameGroup && IndexOfFocused() >= 0) return;
    Button* start = _candidates.front();
    for (Button* b : _candidates)
        if (b->FocusPrimary()) {
            start = b;
            break;
        }
    _focused = start;
}

int FocusNavigator::IndexOfFocused() const {
    const Button* focused = _focused.Get();
    for (size_t i = 0; focused && i < _candidates.size(); ++i)
        if (_candidates[i] == focused) return static_cast<int>(i);
    return -1;
}

void FocusNavigator::Move(FocusMove move) {
    const int from = IndexOfFocused();
    if (from < 0) return;
    const int to = Nearest(_rects[static_cast<size_t>(from)], move, _rects);
    if (to >= 0) _focused = _candidates[static_cast<size_t>(to)];
}

void FocusNavigator::BeginFrame(UISystem& ui) {
    _pressesBefore = Button::PressCount();
    if (Input::PointerMoved()) _keys = false;
    _ringBefore = _keys;
    // The focused button went away (its panel shut or closed): the next one starts afresh.
    if (Button* f = _focused.Get(); f && !MightShow(*f)) _focused = nullptr;
    if (!_focused.Get()) {
        _panel = nullptr;
        _hasKeys = false;
    }

    const bool anyKey = Input::AnyKeyDown();
    if (!anyKey && !(_keys && AnyMightShow())) return;
    const Button* before = _focused.Get();
    if (anyKey) _keys = true;
    FindFrontPanel(ui);
    if (!_hasKeys || !anyKey) return;

    int move = -1;
    for (size_t i = 0; i < std::size(DIRECTION_KEYS); ++i) {
        if (!Input::GetKeyDown(DIRECTION_KEYS[i])) continue;
        if (move < 0) move = static_cast<int>(i);
        Input::ConsumeKeyDown(DIRECTION_KEYS[i]);  // a panel's arrows do not steer
    }
    // The first key after a pointer use, or on a panel just come to the front, shows where
    // the focus is rather than moving it.
    if (move >= 0 && _ringBefore && before == _focused.Get()) Move(DIRECTION_MOVES[move]);
}

void FocusNavigator::AfterUpdates(UISystem& ui) {
    const bool press = Input::GetKeyDown(Key::Return) || Input::GetKeyDown(Key::PadA);
    const bool cancel = Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::PadB);
    if (!press && !cancel) return;
    // The panel's own shortcut (or a tap) pressed a button this frame: the key was its.
    if (Button::PressCount() != _pressesBefore) return;
    const Button* seen = _focused.Get();
    FindFrontPanel(ui);  // the updates may have opened or shut a panel
    if (!_hasKeys) return;
    Button* target = nullptr;
    if (press) {
        // Only a focus the player could see is pressed; otherwise the key just shows it.
        if (_ringBefore && _focused.Get() == seen) target = _focused.Get();
    } else {
        for (Button* b : _candidates)
            if (b->FocusCancel()) {
                target = b;
                break;
            }
    }
    if (target) target->Press();
}

}  // namespace engine
