/*
 * Raises the four swipe events from key presses and from pointer drags. Update polls the keys
 * first, so they work with no pointer down, then measures the drag from where it started. Once a
 * drag has raised a swipe, _invoked mutes it until the next press.
 */
#include "game/Input/swipe_input.h"

#include "engine/assets/field_codec.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"

namespace Orvane::Velmar::Input {

using engine::Input;
using engine::Key;

void SwipeInput::Reflect(engine::FieldList<SwipeInput>& f) {
    f.Field("_threshold", &SwipeInput::_threshold).Field("_distance", &SwipeInput::_distance);
}

void SwipeInput::Keys() {
    auto down = [](Key arrow, Key letter, Key pad) {
        return Input::GetKeyDown(arrow) || Input::GetKeyDown(letter) || Input::GetKeyDown(pad);
    };
    if (down(Key::Left, Key::A, Key::PadLeft)) onSwipeLeft.Raise();
    if (down(Key::Right, Key::D, Key::PadRight)) onSwipeRight.Raise();
    if (down(Key::Up, Key::W, Key::PadUp)) onSwipeUp.Raise();
    if (down(Key::Down, Key::S, Key::PadDown)) onSwipeDown.Raise();
}

void SwipeInput::Update() {
    Keys();
    if (!Input::GetPointer()) return;
    engine::Vec2 pointer = Input::PointerPosition();
    const double now = engine::Time::GameTime();
    if (Input::GetPointerDown()) {
        _startTouchPosition = {pointer.x, pointer.y, 0};
        _startTouchTime = now;
        _invoked = false;
    }
    if (_invoked) return;
    // A press held longer than _threshold can no longer become a swipe, however far it moves; the
    // next press restarts the clock.
    if (now > _startTouchTime + _threshold) return;
    const float height = Input::ScreenSize().y;
    if (height <= 0) return;
    // Dividing both axes by the height makes the distance independent of resolution: on a screen
    // 1000 pixels high, 150 pixels to the right give 0.15, which passes a _distance of 0.1.
    const float dx = (pointer.x - _startTouchPosition.x) / height;
    const float dy = (pointer.y - _startTouchPosition.y) / height;
    if (dx > _distance) {
        onSwipeRight.Raise();
        _invoked = true;
    }
    if (dx < -_distance) {
        onSwipeLeft.Raise();
        _invoked = true;
    }
    if (dy > _distance) {
        onSwipeUp.Raise();
        _invoked = true;
    }
    if (dy < -_distance) {
        onSwipeDown.Raise();
        _invoked = true;
    }
}

}  // namespace Orvane::Velmar::Input
