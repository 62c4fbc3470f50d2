// SwipeHand: plays a swipe as a thumb would, one pointer event a frame.
//
// Frame 1 presses at the screen centre; frame 2 drags a fifth of the screen height (past the
// swipe distance, well inside its time window), which raises the swipe in that frame;
// frame 3 lifts. The hand is free again from the frame after the lift.
#pragma once

#include "app/bot/bot.h"

namespace app {

class SwipeHand {
public:
    bool Busy() const { return _step != 0; }
    void Begin(SwipeDirection direction);
    // Queues this frame's pointer event, if any; call once before each frame.
    void BeforeFrame();
    void Cancel() { _step = 0; }

private:
    SwipeDirection _direction = SwipeDirection::Up;
    int _step = 0;  // 0 idle, 1 press next, 2 drag next, 3 lift next
};

}  // namespace app
