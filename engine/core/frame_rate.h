#pragma once

namespace engine::FrameRate {

// Frames per second the window aims for (it waits out the rest of a faster frame);
// 0 or less: as fast as the display allows. Headless runs ignore it: their frames are
// exactly 1/60 s of game time, run as fast as the machine goes.
inline int g_target = 60;
inline int Target() { return g_target; }
inline void SetTarget(int fps) { g_target = fps; }

}  // namespace engine::FrameRate
