#include "engine/render/sky_grid.h"

namespace engine {

int SkyFirstRow(const Mat4& inverseViewProjection, Vec3 eye) {
    // The shader eases the colour in from a level ray (smoothstep from 0), so a ray this
    // close to level adds nothing to the horizon colour; the margin covers rounding.
    constexpr float LEVEL = -1e-4f;
    for (int line = 0; line <= SKY_ROWS; ++line) {
        const float y = static_cast<float>(line) / SKY_ROWS * 2 - 1;
        for (int column = 0; column <= SKY_COLUMNS; ++column) {
            const float x = static_cast<float>(column) / SKY_COLUMNS * 2 - 1;
            const Vec3 dir = (inverseViewProjection.MultiplyPoint({x, y, 1}) - eye).Normalized();
            if (dir.y > LEVEL) return line > 0 ? line - 1 : 0;
        }
    }
    return SKY_ROWS;
}

}  // namespace engine
