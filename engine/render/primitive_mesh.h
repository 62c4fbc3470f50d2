// The meshes that authored figures are built from: generated here, once, in object space.
//
//   Box       1 x 1 x 1, centred                     Sphere    radius 0.5, centred
//   Cylinder  radius 0.5, height 2 along y, centred  Capsule   radius 0.5, height 2 along y
//   Plane     10 x 10 on x-z, facing +y              Quad      1 x 1 on x-y, facing -z
// Flat faces are split into a grid, so that the curved-world bend, done per vertex, bends a
// long box or plane smoothly: boxes and planes come in DETAIL_LEVELS grids, finer for bigger
// objects (DetailFor picks one), so a cell stays about CELL_SIZE world units long. Every triangle is wound so that Cross(b - a, c - a) points out
// along its normals (clockwise on screen when seen from its front, in our left-handed view).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/world_bend.h"

namespace engine {

enum class PrimitiveType : uint8_t { Box, Cylinder, Capsule, Sphere, Plane, Quad };
inline constexpr int PRIMITIVE_TYPE_COUNT = 6;

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  // triangles
    CullBounds bounds;
};

inline constexpr int DETAIL_LEVELS = 3;
inline constexpr float CELL_SIZE = 2;
// Grid cells along each side of a box face / of a plane, per level of detail.
inline constexpr int BOX_SEGMENTS[DETAIL_LEVELS] = {8, 32, 96};
inline constexpr int PLANE_SEGMENTS[DETAIL_LEVELS] = {20, 40, 96};

// "Box", "Cylinder", ...; false for any other name.
bool PrimitiveFromName(std::string_view name, PrimitiveType& out);
const char* PrimitiveName(PrimitiveType type);

// `detail` matters only to boxes and planes (0 to DETAIL_LEVELS - 1).
MeshData BuildPrimitive(PrimitiveType type, int detail = 0);
// The coarsest level whose cells, carried by `localToWorld`, are at most CELL_SIZE long
// (the finest when none is).
int DetailFor(PrimitiveType type, const Mat4& localToWorld);

}  // namespace engine
