// How the menu's panels and dialogs move: they open by scaling to 1 over 0.5 s with ease
// out-back and close by scaling to 0 over 0.2 s with ease in-back; a shut panel has scale 0
// (which also hides it from drawing and taps).
#pragma once

#include <functional>

#include "engine/scene/transform.h"
#include "engine/tween/tween.h"

namespace ToviRunner::Environment {

inline constexpr float PANEL_OPEN_SECONDS = 0.5f;
inline constexpr float PANEL_CLOSE_SECONDS = 0.2f;

// Kills the panel's running tween and starts its opening; the tween is returned so that the
// next move can kill it first.
inline engine::Tween OpenPanel(engine::Tween& running, engine::Transform& panel) {
    running.Kill();
    running = engine::Tweens::Scale(panel, 1.0f, PANEL_OPEN_SECONDS).SetEase(engine::Ease::OutBack);
    return running;
}

// The same for closing; `closed` (optional) runs once the panel is shut.
inline engine::Tween ClosePanel(engine::Tween& running, engine::Transform& panel,
                                std::function<void()> closed = {}) {
    running.Kill();
    running = engine::Tweens::Scale(panel, 0.0f, PANEL_CLOSE_SECONDS).SetEase(engine::Ease::InBack);
    if (closed) running.OnComplete(std::move(closed));
    return running;
}

// Shut at once, without motion (a panel's state when its menu begins).
inline void ShutPanel(engine::Tween& running, engine::Transform& panel) {
    running.Kill();
    panel.SetLocalScale({0, 0, 0});
}

}  // namespace ToviRunner::Environment
