/*
 * Turns one requested direction into a press, a move and a lift, queued on the engine's input one
 * per call, with the step counter as the only progress kept.
 */
#include "app/bot/swipe_hand.h"

#include "engine/input/input.h"

namespace app {

// Call while idle: it goes back to the press even in mid-swipe.
void SwipeHand::Begin(SwipeDirection direction) {
    _direction = direction;
    _step = 1;
}

void SwipeHand::BeforeFrame() {
    if (_step == 0) return;
    const engine::Vec2 screen = engine::Input::ScreenSize();
    const engine::Vec2 start{screen.x * 0.5f, screen.y * 0.5f};
    const engine::Vec2 dir = _direction == SwipeDirection::Left    ? engine::Vec2{-1, 0}
                             : _direction == SwipeDirection::Right ? engine::Vec2{1, 0}
                             : _direction == SwipeDirection::Up    ? engine::Vec2{0, 1}
                                                                   : engine::Vec2{0, -1};
    // Height sets the length on both axes: 144 units on a 720-high screen.
    const engine::Vec2 end = start + dir * (screen.y * 0.2f);
    if (_step == 1) {
        engine::Input::QueuePointer(true, start);
        _step = 2;
    } else if (_step == 2) {
        engine::Input::QueuePointerMove(end);
        _step = 3;
    } else {
        engine::Input::QueuePointer(false, end);
        _step = 0;
    }
}

}  // namespace app
