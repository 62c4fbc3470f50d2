// The sky's grid: SKY_COLUMNS x SKY_ROWS cells over the screen on the far plane, drawn by the
// GL backend from the vertex number alone (row 0 at the bottom of the screen). Its colour is
// the horizon's wherever a view ray does not climb, and the frame is cleared to that colour,
// so only the rows from SkyFirstRow up need drawing: the software rasteriser then spends
// nothing on the sky behind the ground.
#pragma once

#include "engine/math/math.h"

namespace engine {

inline constexpr int SKY_COLUMNS = 8;
inline constexpr int SKY_ROWS = 32;

// The lowest row with a corner whose view ray (from `eye` through the far plane of
// `inverseViewProjection`) climbs, or SKY_ROWS when none does: every row under it is all
// horizon colour. Rays level to within a hair count as climbing.
int SkyFirstRow(const Mat4& inverseViewProjection, Vec3 eye);

}  // namespace engine
