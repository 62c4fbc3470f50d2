#pragma once

namespace engine::FrameRate {

// Frames per second the game asks for. The window aims at its display's refresh rate and
// falls back on this only where the display does not say; 0 or less: 60 there. Headless
// runs ignore it: their frames are exactly 1/60 s of game time, run as fast as they go.
inline int g_target = 60;
inline int Target() { return g_target; }
inline void SetTarget(int fps) { g_target = fps; }

}  // namespace engine::FrameRate
