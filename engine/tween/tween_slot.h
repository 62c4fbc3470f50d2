// One pooled tween: its timing, its values and its callbacks. Private to the tween module.
#pragma once

#include <functional>

#include "engine/math/math.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"

namespace engine {

struct TweenSlot {
    // Identity and state. `generation` changes when the tween ends, so handles read inactive;
    // `epoch` changes on Restart and Kill, so a step in progress notices and stops.
    uint32_t generation = 1;
    uint32_t epoch = 0;
    uint32_t ticket = 0;  // 0 while not listed
    uint32_t nextFree = UINT32_MAX;
    bool live = false;
    bool isFloat = false;
    TweenProperty property = TweenProperty::Position;
    Ease ease = Ease::OutQuad;
    TweenUpdate update = TweenUpdate::Frame;
    LoopType loopType = LoopType::Restart;
    bool unscaled = false;
    bool relative = false;
    bool paused = false;
    bool started = false;     // start value read and OnStart run
    bool backward = false;    // in a yoyo loop that plays back
    bool completing = false;  // OnComplete is running
    // User code of this slot on the call stack: while it is, the slot is never freed and its
    // callbacks are never reassigned (that would destroy the function that is running).
    uint8_t busy = 0;
    bool releasePending = false;
    int32_t loops = 1;
    int32_t loopsDone = 0;
    float duration = 0;
    double elapsed = 0;  // double: long tweens must not drift off the frame they end on
    double delay = 0;
    double delayLeft = 0;

    // The target: the transform (valid while `owner` resolves, since a transform lives
    // exactly as long as its object) or, for floats, any object whose life bounds the tween.
    HandleId target;
    HandleId owner;  // the target's scene object: a pending destruction ends the tween too
    Transform* transform = nullptr;

    Vec3 from, to;  // axis and float tweens use x
    Quat qFrom, qTo;

    std::function<float()> get;
    std::function<void(float)> set;
    std::function<void()> onStart, onUpdate, onComplete;
};

}  // namespace engine
