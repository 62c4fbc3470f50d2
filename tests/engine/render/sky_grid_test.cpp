// Which rows of the sky grid a camera needs: every row below the first has only level or
// falling rays at its corners (the horizon colour the frame is cleared to).
#include "engine/render/sky_grid.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Whether any corner of grid line `line` looks up (above `level`), as the sky's vertex
// shader works it out.
bool LineClimbs(const Mat4& inverse, Vec3 eye, int line, float level = 0) {
    for (int column = 0; column <= SKY_COLUMNS; ++column) {
        const Vec3 far = inverse.MultiplyPoint({static_cast<float>(column) / SKY_COLUMNS * 2 - 1,
                                                static_cast<float>(line) / SKY_ROWS * 2 - 1, 1});
        if ((far - eye).Normalized().y > level) return true;
    }
    return false;
}

TEST(SkyGrid, RowsBelowTheHorizonAreLeftToTheClearColour) {
    const struct {
        const char* what;
        Vec3 eye, target, up;
        int least, most;  // the expected first row
    } cases[] = {
        {"level", {0, 2, 0}, {0, 2, 10}, {0, 1, 0}, SKY_ROWS / 2 - 1, SKY_ROWS / 2},
        {"the menu's, a little down", {0, 2.5f, -5.2f}, {0, 1, 6}, {0, 1, 0}, SKY_ROWS / 2, SKY_ROWS - 1},
        {"looking up", {0, 2, 0}, {0, 12, 5}, {0, 1, 0}, 0, 0},
        {"at the ground", {0, 20, 0}, {0, 0, 1}, {0, 1, 0}, SKY_ROWS, SKY_ROWS},
        {"rolled", {0, 2, 0}, {0, 2, 10}, {0.5f, 1, 0}, 0, SKY_ROWS / 2},
    };
    for (const auto& c : cases) {
        const Mat4 viewProjection = Mat4::Perspective(60, 16.0f / 9.0f, 0.3f, 500) * Mat4::LookAt(c.eye, c.target, c.up);
        const Mat4 inverse = viewProjection.Inverse();
        const int first = SkyFirstRow(inverse, c.eye);
        EXPECT_GE(first, c.least) << c.what;
        EXPECT_LE(first, c.most) << c.what;
        // No corner of a row under the first climbs (lines 0 to first); the first row has one.
        for (int line = 0; first > 0 && line <= first; ++line)
            EXPECT_FALSE(LineClimbs(inverse, c.eye, line)) << c.what << ", line " << line;
        if (first < SKY_ROWS) {
            EXPECT_TRUE(LineClimbs(inverse, c.eye, first, -1e-3f) || LineClimbs(inverse, c.eye, first + 1, -1e-3f)) << c.what;
        }
    }
}

}  // namespace
}  // namespace engine
