// Fill-amount tweens of UI images (timer bars, level bars): Tweens::Fill.
#pragma once

#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"

namespace engine::Tweens {

// From the fill amount the image has when the tween starts to `to`.
inline Tween Fill(Image& image, float to, float seconds) {
    return Value(image, [](Image& i) { return i.FillAmount(); }, [](Image& i, float v) { i.SetFillAmount(v); },
                 to, seconds);
}
// From `from` (written at the tween's first step) to `to`.
inline Tween Fill(Image& image, float from, float to, float seconds) {
    return Value(image, from, to, seconds, [](Image& i, float v) { i.SetFillAmount(v); });
}

}  // namespace engine::Tweens
