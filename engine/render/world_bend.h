// The curved world and the culling test, as plain maths shared with the shaders.
//
// Bend: a vertex at world position p moves by
//     along  = dot(p - origin, axis)            axis: the view direction on the ground plane
//     beyond = max(|along| - falloff, 0)
//     p'     = p + amount * beyond^2            per axis: amount.y < 0 bends down, x sideways
// so everything within `falloff` of the origin (the Hero) is flat and the world curves away
// ever faster beyond it. The vertex shader (gl_renderer.cpp) spells out the same lines.
//
// Culling: an object is drawn unless its world bounds lie wholly outside one plane of the
// camera's culling volume (clip space of its culling matrix). Bounds are tested unbent; a
// camera whose bend brings far geometry into view widens its culling matrix instead. A
// renderer may also skip what, once bent (BendBounds), lies wholly outside the picture: that
// changes no pixel.
#pragma once

#include "engine/math/math.h"

namespace engine {

// The names every material reads.
inline constexpr const char* BEND_ORIGIN = "_BendOrigin";
inline constexpr const char* BEND_AMOUNT = "_BendAmount";
inline constexpr const char* BEND_FALLOFF = "_BendFalloff";

struct BendParams {
    Vec3 origin;
    Vec3 amount;
    float falloff = 0;
    Vec3 axis{0, 0, 1};  // unit, on the ground plane
};

// The ground-plane direction of a view looking along `forward` (+z when looking straight down).
Vec3 BendAxisOf(Vec3 forward);
// The bend as the global shader values set it now, along `axis`.
BendParams BendFromGlobals(Vec3 axis);
Vec3 BendPoint(Vec3 worldPosition, const BendParams& bend);

// An axis-aligned box.
struct CullBounds {
    Vec3 center;
    Vec3 extents;  // half sizes
};

Vec4 Multiply(const Mat4& m, Vec4 v);
// The orthographic projection of a left-handed view (+z forward) onto GL clip space: view
// z from nearZ to farZ maps to -1..1. For a culling box centred on the eye, shift the view
// forward by half its depth first: OrthographicClip(...) * translation(0, 0, +depth / 2) * view.
Mat4 OrthographicClip(float left, float right, float bottom, float top, float nearZ, float farZ);
// The world-aligned box around `local` carried by `localToWorld` (scale and rotation included).
CullBounds TransformBounds(const Mat4& localToWorld, const CullBounds& local);
// A box holding everything `world` becomes under the bend: the offset amount * beyond^2 is
// smallest and largest over the box's stretch along the axis at its ends or, when that
// stretch reaches the flat middle, zero.
CullBounds BendBounds(const CullBounds& world, const BendParams& bend);
// False when the box is wholly outside one plane of the clip volume of `cullingMatrix`
// (-w <= x, y, z <= w): works for perspective and orthographic volumes and for boxes that
// reach behind the eye.
bool BoundsVisible(const Mat4& cullingMatrix, const CullBounds& world);

}  // namespace engine
