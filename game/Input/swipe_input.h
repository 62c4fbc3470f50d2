// SwipeInput: turns a short, fast drag of the primary pointer into one of four swipes (and,
// for a keyboard, the arrow keys and W A S D, for a game controller its d-pad and left stick,
// into the same four). A panel that has the keys takes them first (engine/ui/focus.h).
//
// A press arms it; within `_threshold` seconds of game time the drag must pass `_distance`
// screen heights on an axis. Both axes are measured in screen heights. One press raises at
// most one batch of swipes (a diagonal can raise a horizontal and a vertical one together).
#pragma once

#include "engine/events/event.h"
#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace engine {
template <class T>
class FieldList;
}

namespace Orvane::Velmar::Input {

class SwipeInput : public engine::Component {
public:
    static void Reflect(engine::FieldList<SwipeInput>& f);

    engine::Event<> onSwipeLeft;
    engine::Event<> onSwipeRight;
    engine::Event<> onSwipeUp;
    engine::Event<> onSwipeDown;

    void Update() override;

private:
    void Keys();

    float _threshold = 0.2f;
    float _distance = 0.1f;
    double _startTouchTime = 0;
    engine::Vec3 _startTouchPosition{};
    bool _invoked = false;
};

}  // namespace Orvane::Velmar::Input
