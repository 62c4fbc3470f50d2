// Input: the primary pointer (mouse or first touch) and the keys, sampled once a frame.
//
// Backends (the window's event pump, a headless script) queue what happened; the input
// system applies the queue at the start of the frame's update step, so every component sees
// the same state for the whole frame: held, went down this frame, went up this frame.
// Screen coordinates are pixels from the bottom-left corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/scene/scene.h"

namespace engine {

// Keyboard keys, then a game controller's buttons (any controller: they all feed the same
// keys). The controller's d-pad and left stick both give the Pad directions.
enum class Key : uint8_t {
    Space, Escape, Return, Left, Right, Up, Down, W, A, S, D, P,
    PadA, PadB, PadStart, PadUp, PadDown, PadLeft, PadRight,
    Count
};

// "space", "escape", "left", "w", ..., "pad_a", "pad_b", "pad_start", "pad_up", ...
std::optional<Key> KeyFromName(std::string_view name);

namespace detail {
struct InputState {
    bool held[static_cast<int>(Key::Count)] = {};
    bool down[static_cast<int>(Key::Count)] = {};
    bool up[static_cast<int>(Key::Count)] = {};
    bool pointerHeld = false, pointerDown = false, pointerUp = false;
    bool pointerMoved = false;  // any pointer event this frame: a press, a release or a move
    bool anyKeyDown = false;
    Vec2 pointer{};
    bool focusLost = false;
};
}  // namespace detail

class Input {
public:
    static bool GetKey(Key key) { return _state.held[Index(key)]; }
    static bool GetKeyDown(Key key) { return _state.down[Index(key)]; }
    static bool GetKeyUp(Key key) { return _state.up[Index(key)]; }
    // Some key went down this frame (before any was consumed).
    static bool AnyKeyDown() { return _state.anyKeyDown; }
    // Takes the key's press of this frame away from later readers (GetKeyDown is false for
    // them; it is still held): a panel's focus that moved on an arrow keeps the arrow from
    // also steering.
    static void ConsumeKeyDown(Key key) { _state.down[Index(key)] = false; }

    static bool GetPointer() { return _state.pointerHeld; }
    static bool GetPointerDown() { return _state.pointerDown; }
    static bool GetPointerUp() { return _state.pointerUp; }
    static Vec2 PointerPosition() { return _state.pointer; }
    // The pointer was pressed, released or moved this frame.
    static bool PointerMoved() { return _state.pointerMoved; }

    // True in the frame after the window lost the keyboard focus (the pause panel opens on it).
    static bool FocusLost() { return _state.focusLost; }

    static Vec2 ScreenSize() { return _screen; }
    static void SetScreenSize(Vec2 size) { _screen = size; }

    // Backends.
    static void QueueKey(Key key, bool down) { _queue.push_back({Kind::Key, key, down, {}}); }
    static void QueuePointer(bool down, Vec2 position) { _queue.push_back({Kind::Button, Key::Count, down, position}); }
    static void QueuePointerMove(Vec2 position) { _queue.push_back({Kind::Move, Key::Count, false, position}); }
    static void QueueFocusLost() { _queue.push_back({Kind::FocusLost, Key::Count, false, {}}); }
    // Applies the queue: called by the input system at the start of the update step.
    static void BeginFrame();
    static void Reset();

private:
    enum class Kind : uint8_t { Key, Button, Move, FocusLost };
    struct Event {
        Kind kind;
        Key key;
        bool down;
        Vec2 position;
    };
    static int Index(Key key) { return static_cast<int>(key); }

    static inline detail::InputState _state{};
    static inline std::vector<Event> _queue{};
    static inline Vec2 _screen{1080, 1920};
};

// Applies queued input at the start of each frame's update step.
class InputSystem final : public SceneSystem {
public:
    explicit InputSystem(Scene&) {}
    int Order() const override { return 100; }
    void FrameBegin(Scene&) override { Input::BeginFrame(); }
};

}  // namespace engine
