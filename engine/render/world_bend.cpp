/*
 * Bends world positions away from an origin and tests whether a box can be seen. The global shader
 * values become a BendParams, which BendPoint applies to one point and BendBounds to a whole box;
 * both square the distance past the falloff, so their formulas must change together.
 * TransformBounds, BendBounds and BoundsVisible all work on CullBounds, so a local box can be
 * carried to world space, bent and then tested in clip space. Matrices are indexed m[column][row].
 */
#include "engine/render/world_bend.h"

#include <cmath>

#include "engine/render/shader_globals.h"

namespace engine {

Vec3 BendAxisOf(Vec3 forward) {
    Vec3 flat{forward.x, 0, forward.z};
    // Under 0.0001 long, the flat part is too short to give a dependable direction.
    if (flat.SqrLength() < 1e-8f) return {0, 0, 1};
    return flat.Normalized();
}

BendParams BendFromGlobals(Vec3 axis) {
    // The ids are looked up on the first call and kept; the values are read afresh each time.
    static const int originId = Shader::PropertyToID(BEND_ORIGIN);
    static const int amountId = Shader::PropertyToID(BEND_AMOUNT);
    static const int falloffId = Shader::PropertyToID(BEND_FALLOFF);
    BendParams b;
    Vec4 o = Shader::GetGlobalVector(originId);
    Vec4 a = Shader::GetGlobalVector(amountId);
    b.origin = {o.x, o.y, o.z};
    b.amount = {a.x, a.y, a.z};
    b.falloff = Shader::GetGlobalFloat(falloffId);
    b.axis = axis;
    return b;
}

Vec3 BendPoint(Vec3 p, const BendParams& bend) {
    float along = Dot(p - bend.origin, bend.axis);
    // With falloff 10, a point 13 ahead or 13 behind gets beyond = 3 and moves by 9 * amount.
    float beyond = std::fmax(std::fabs(along) - bend.falloff, 0.0f);
    return p + bend.amount * (beyond * beyond);
}

Vec4 Multiply(const Mat4& m, Vec4 v) {
    Vec4 r;
    r.x = m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z + m.m[3][0] * v.w;
    r.y = m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z + m.m[3][1] * v.w;
    r.z = m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z + m.m[3][2] * v.w;
    r.w = m.m[0][3] * v.x + m.m[1][3] * v.y + m.m[2][3] * v.z + m.m[3][3] * v.w;
    return r;
}

// Opposite bounds must differ, since each span is a divisor.
Mat4 OrthographicClip(float left, float right, float bottom, float top, float nearZ, float farZ) {
    Mat4 r;
    r.m[0][0] = 2 / (right - left);
    r.m[1][1] = 2 / (top - bottom);
    r.m[2][2] = 2 / (farZ - nearZ);
    r.m[3][0] = -(right + left) / (right - left);
    r.m[3][1] = -(top + bottom) / (top - bottom);
    r.m[3][2] = -(farZ + nearZ) / (farZ - nearZ);
    return r;
}

CullBounds TransformBounds(const Mat4& m, const CullBounds& local) {
    CullBounds out;
    out.center = m.MultiplyPoint(local.center);
    for (int row = 0; row < 3; ++row) {
        float e = 0;
        // Absolute values keep the axes from cancelling out: a box of half size 1 turned 45
        // degrees about y gets x extent 0.71 + 0.71 = 1.41.
        for (int col = 0; col < 3; ++col) e += std::fabs(m.m[col][row]) * local.extents[col];
        out.extents[row] = e;
    }
    return out;
}

CullBounds BendBounds(const CullBounds& b, const BendParams& bend) {
    const float centre = Dot(b.center - bend.origin, bend.axis);
    const float reach = std::fabs(b.extents.x * bend.axis.x) + std::fabs(b.extents.y * bend.axis.y) +
                        std::fabs(b.extents.z * bend.axis.z);
    const float lo = centre - reach, hi = centre + reach;
    auto beyond = [&](float along) { return std::fmax(std::fabs(along) - bend.falloff, 0.0f); };
    const float far = std::fmax(beyond(lo), beyond(hi));
    // The ends alone would miss the flat middle: lo = -30, hi = 30 and falloff 10 give 20 at both.
    const float near = lo <= 0 && hi >= 0 ? 0 : std::fmin(beyond(lo), beyond(hi));
    CullBounds out = b;
    for (int i = 0; i < 3; ++i) {
        const float a = bend.amount[i] * near * near, c = bend.amount[i] * far * far;
        // A negative amount swaps the order of a and c: -0.01 with near 0 and far 20 gives 0 and
        // -4, so only the lower side moves.
        const float min = b.center[i] - b.extents[i] + std::fmin(a, c);
        const float max = b.center[i] + b.extents[i] + std::fmax(a, c);
        out.center[i] = (min + max) * 0.5f;
        out.extents[i] = (max - min) * 0.5f;
    }
    return out;
}

bool BoundsVisible(const Mat4& clip, const CullBounds& b) {
    // One bit per clip plane that a corner is outside of; the box is out when one plane has
    // every corner outside it.
    unsigned outsideAll = 0x3f;
    for (int i = 0; i < 8; ++i) {
        Vec3 c = b.center + Vec3{(i & 1) ? b.extents.x : -b.extents.x, (i & 2) ? b.extents.y : -b.extents.y,
                                 (i & 4) ? b.extents.z : -b.extents.z};
        Vec4 h = Multiply(clip, Vec4{c.x, c.y, c.z, 1});
        unsigned outside = 0;
        if (h.x < -h.w) outside |= 1;
        if (h.x > h.w) outside |= 2;
        if (h.y < -h.w) outside |= 4;
        if (h.y > h.w) outside |= 8;
        if (h.z < -h.w) outside |= 16;
        if (h.z > h.w) outside |= 32;
        outsideAll &= outside;
        // No plane can have all eight corners outside any more. A box beyond the volume but not
        // wholly past one plane also ends here.
        if (!outsideAll) return true;
    }
    return outsideAll == 0;
}

}  // namespace engine
