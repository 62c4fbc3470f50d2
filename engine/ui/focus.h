// The keyboard and game-controller focus: what keys do on the panels.
//
// Candidates. A button takes part when its template says so (`_focusable`, `_focusPrimary`,
// `_focusCancel`, widgets.h), it can be pressed, it is on screen (no shut panel above it) and
// a tap on its centre would reach it (nothing drawn over it). Its panel is the nearest object
// above it with a FocusPanel component; marked buttons under no panel are the screen's own
// (the menu's start and its row of icons). An open panel has the keys over the screen's own
// buttons; of several open panels, the one whose candidate is drawn on top. Only the buttons
// of the group that has the keys count, and a screen with no marked button on it (the run
// HUD) has none: there the arrows steer.
//
// Keys, when a group has them:
//   arrows, W A S D, Pad directions  move the focus to the nearest candidate that way; the
//                                    press is consumed, so it does not also steer;
//   Return, PadA                     press the focused button, as a tap would;
//   Escape, PadB                     press the group's `_focusCancel` button.
// The first arrow, Return or PadA after a pointer use (or before any key) only shows the
// ring: nothing is moved or pressed that the player could not see. Escape and PadB act at
// once; they need no focus.
// A panel's own shortcut comes first: Return and Escape act only when nothing else pressed a
// button earlier in the frame (the fail panel's Return, the pause panel's Escape are
// handled by their views in the frame's update and then stand alone).
//
// Focus starts on the group's `_focusPrimary` button (or its first candidate in drawing order)
// whenever another group gets the keys, and again after the focused button went away (its
// panel shut, closed or deactivated), so a panel opened again starts on its primary.
//
// The ring: the focused button is drawn 5% larger with a thick white outline behind it (its
// thin dark outer edge keeps it seen on a light card), only while keys are in use: any key
// shows it, a pointer press or move hides it. Taps work as ever.
//
// Cost: nothing at all until a key is used; after that a frame checks the enabled buttons'
// flags and ancestors, and lays the UI out only while a marked button is on screen or a key
// went down. Nothing is allocated in a steady frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/scene/handle.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace engine {

enum class FocusMove : uint8_t { Up, Down, Left, Right };

// Marks the root of a panel (a card, a dialog, a full-screen advertisement) for the focus:
// the marked buttons below it, up to the next panel inside it, move and cancel together.
class FocusPanel : public Component {
public:
    static void Reflect(FieldList<FocusPanel>&) {}
};

class FocusNavigator {
public:
    static constexpr float GROWTH = 1.05f;
    // Width of the outline in canvas units (reference pixels).
    static constexpr float RING_WIDTH = 16;
    static constexpr const char* RING_SPRITE = "focus_ring";

    // Enabled buttons sign up (Button::OnEnable / OnDisable).
    void Add(Button& button);
    void Remove(Button& button);

    // After the pointer's taps (UISystem::FrameBegin): hides or shows the ring, finds the
    // front panel, moves the focus on a direction key and consumes that key.
    void BeginFrame(UISystem& ui);
    // After the frame's updates (UISystem::Frame): Return / PadA and Escape / PadB.
    void AfterUpdates(UISystem& ui);

    // The focused button (whether or not its ring shows), or nullptr.
    Button* Focused() const { return _focused.Get(); }
    // The open panel that has the keys as last found (nullptr: none, though the screen's own
    // buttons may have them). In a frame with a key down it is this frame's, for views that
    // give way to it (the pause keys do not pause behind the fail panel).
    SceneObject* FrontPanel() const { return _panel.Get(); }
    // The open panel in front, found now (a layout), for a tap that gives way to it.
    SceneObject* FindFrontPanelNow(UISystem& ui) {
        FindFrontPanel(ui);
        return _panel.Get();
    }
    // Some group has the keys (a panel, or the screen's own marked buttons).
    bool HasKeys() const { return _hasKeys; }
    bool RingShown() const { return _keys && _focused.Get(); }
    bool ShowsRingOn(const Button& button) const { return RingShown() && _focused.Get() == &button; }

    // The index in `candidates` of the nearest rectangle from `from` in direction `move`, or
    // -1 when none lies that way. A rectangle counts when its near edge is beyond `from`'s
    // centre and its centre is no more than twice as far across as ahead; among those the
    // least distance ahead plus twice the distance across wins, the first on a tie.
    static int Nearest(const UIRect& from, FocusMove move, std::span<const UIRect> candidates);
    // The panel a button belongs to, or nullptr for the screen's own (see above).
    static SceneObject* PanelOf(const Button& button);

private:
    // Cheap: marked, pressable, no zero scale above it.
    static bool MightShow(const Button& button);
    bool AnyMightShow() const;
    // Lays out and fills _candidates / _rects with the candidates of the group that has the
    // keys, in drawing order; updates _panel and, when the group changed or lost the focused
    // button, the focus.
    void FindFrontPanel(UISystem& ui);
    int IndexOfFocused() const;
    void Move(FocusMove move);

    std::vector<Button*> _buttons;
    // The front panel's candidates, in drawing order, and their rectangles on screen.
    std::vector<Button*> _candidates;
    std::vector<UIRect> _rects;
    std::vector<size_t> _hitIndex;  // scratch: drawing order of each candidate's centre hit
    std::vector<SceneObject*> _panels;  // scratch: each candidate's panel
    Handle<Button> _focused;
    Handle<SceneObject> _panel;
    bool _hasKeys = false;
    bool _keys = false;  // keys in use: the ring shows
    bool _ringBefore = false;  // the ring showed before this frame's keys
    uint64_t _pressesBefore = 0;
};

}  // namespace engine
