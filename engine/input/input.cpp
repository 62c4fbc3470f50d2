/*
 * Events queue up between frames and are replayed in order by BeginFrame, which turns them into
 * held levels and one-frame edges. Readers see only the resulting state, so an event queued after
 * BeginFrame shows up in the next frame.
 */
#include "engine/input/input.h"

#include <cstring>

namespace engine {

std::optional<Key> KeyFromName(std::string_view name) {
    static constexpr struct {
        const char* name;
        Key key;
    } NAMES[] = {{"space", Key::Space}, {"escape", Key::Escape}, {"return", Key::Return},
                 {"left", Key::Left},   {"right", Key::Right},   {"up", Key::Up},
                 {"down", Key::Down},   {"w", Key::W},           {"a", Key::A},
                 {"s", Key::S},         {"d", Key::D},           {"p", Key::P},
                 {"pad_a", Key::PadA},  {"pad_b", Key::PadB},    {"pad_start", Key::PadStart},
                 {"pad_up", Key::PadUp}, {"pad_down", Key::PadDown}, {"pad_left", Key::PadLeft},
                 {"pad_right", Key::PadRight}};
    // Exact, case-sensitive match; an unknown name gives nullopt.
    for (const auto& n : NAMES)
        if (name == n.name) return n.key;
    return std::nullopt;
}

void Input::BeginFrame() {
    // Edges last one frame, so they are cleared before the replay; held keys and the pointer
    // position carry over.
    std::memset(_state.down, 0, sizeof(_state.down));
    std::memset(_state.up, 0, sizeof(_state.up));
    _state.pointerDown = _state.pointerUp = _state.pointerMoved = _state.focusLost = false;
    _state.anyKeyDown = false;
    for (const Event& e : _queue) {
        switch (e.kind) {
            case Kind::Key: {
                int i = Index(e.key);
                // Only a change counts: a repeated press of a held key gives no new edge. A press
                // and release queued in one frame set both down and up and leave the key not held,
                // so a quick tap is not lost.
                if (e.down && !_state.held[i]) _state.down[i] = _state.anyKeyDown = true;
                if (!e.down && _state.held[i]) _state.up[i] = true;
                _state.held[i] = e.down;
                break;
            }
            case Kind::Button:
                _state.pointer = e.position;
                _state.pointerMoved = true;
                if (e.down && !_state.pointerHeld) _state.pointerDown = true;
                if (!e.down && _state.pointerHeld) _state.pointerUp = true;
                _state.pointerHeld = e.down;
                break;
            case Kind::Move:
                _state.pointer = e.position;
                _state.pointerMoved = true;
                break;
            case Kind::FocusLost: _state.focusLost = true; break;
        }
    }
    _queue.clear();  // keeps its capacity: no allocation in a steady frame
}

void Input::Reset() {
    // Drops held keys and pending events alike, but the screen size stays.
    _state = detail::InputState{};
    _queue.clear();
}

}  // namespace engine
