// The meshes that authored figures are built from: generated here, once, in object space.
//
//   Box       1 x 1 x 1, centred                     Sphere    radius 0.5, centred
//   Cylinder  radius 0.5, height 2 along y, centred  Capsule   radius 0.5, height 2 along y
//   Plane     10 x 10 on x-z, facing +y              Quad      1 x 1 on x-y, facing -z
// Round primitives come in DETAIL_LEVELS resolutions, for objects that look big or small
// (RoundDetailFor picks one). The curved-world bend is done per vertex, so a long flat face
// must be split along the track to bend smoothly: a renderer draws a box from a box grid
// (BuildBoxGrid) and a plane from a face grid (BuildFaceGrid), split only along the sides
// that run down the bend axis, so that a cell stays within the size the bend allows there
// (CellSizeFor, FaceGridLevel). Every
// triangle is wound so that Cross(b - a, c - a) points out along its normals (clockwise on
// screen when seen from its front, in our left-handed view).
#pragma once

#include <cstdint>
#include <iterator>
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
// Segments around a round primitive, per level: close up, middle distance, far away.
inline constexpr int ROUND_SEGMENTS[DETAIL_LEVELS] = {24, 12, 8};
// Latitude rings of a sphere per level; even, so the equator is a ring.
inline constexpr int ROUND_RINGS[DETAIL_LEVELS] = {16, 8, 6};

// Cells a face grid may have along one side, per grid level.
inline constexpr int FACE_GRID_SEGMENTS[] = {1, 2, 4, 8, 16, 32, 64, 128};
inline constexpr int FACE_GRID_LEVELS = static_cast<int>(std::size(FACE_GRID_SEGMENTS));
// The most a face grid cell spans along the bend axis under the game's bend. The bend is
// quadratic, so a straight cell of length L strays at most |amount| * L^2 / 4 from the
// curve: under BEND_TOLERANCE units for the game's amount of 0.0025.
inline constexpr float CELL_SIZE = 4;
inline constexpr float BEND_TOLERANCE = 0.01f;
// The most a cell spans with little or no bend: fog is worked out per vertex and is linear
// in the distance, so it matches per-pixel fog within a few per cent where it starts.
inline constexpr float FLAT_CELL_SIZE = 16;

// "Box", "Cylinder", ...; false for any other name.
bool PrimitiveFromName(std::string_view name, PrimitiveType& out);
const char* PrimitiveName(PrimitiveType type);

// `detail` (0 to DETAIL_LEVELS - 1) matters only to the round ones; boxes and planes are
// built with unsplit faces (a renderer splits them with box and face grids).
MeshData BuildPrimitive(PrimitiveType type, int detail = 0);

// The level for a round primitive carried by `localToWorld` and seen from `eye`: by how big
// it looks (its size over its distance), so the coarse ones are only ever a few pixels.
int RoundDetailFor(const Mat4& localToWorld, Vec3 eye);

// A unit square on x-y centred at the origin, facing +z, split nu x nv.
MeshData BuildFaceGrid(int nu, int nv);
// The unit box with the cells of grid levels levelX, levelY, levelZ along its own x, y, z.
MeshData BuildBoxGrid(int levelX, int levelY, int levelZ);
// The longest cell that keeps within BEND_TOLERANCE of the curve under `bendAmount`, at most
// FLAT_CELL_SIZE (a world without bend, such as the menu's, needs few).
float CellSizeFor(Vec3 bendAmount);
// The coarsest grid level whose cells span at most `cellSize` of `lengthAlongBend`.
int FaceGridLevel(float lengthAlongBend, float cellSize = CELL_SIZE);

}  // namespace engine
