/*
 * Builds the engine's primitive meshes and grids and checks their geometry: winding, normals,
 * bounds, surface area and vertex positions. Other tests cover the choices made before building,
 * namely how long a cell may be under a given bend, which grid level a stretch needs and how
 * coarse a round shape may get with distance. Cell size feeds the grid level, and the level
 * indexes FACE_GRID_SEGMENTS for the number of splits. Meshes must also stay within what 16-bit
 * indices can address.
 */
#include "engine/render/primitive_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/world_bend.h"

namespace engine {
namespace {

// What a built primitive must measure. Extents are half sizes from the centre, so a cylinder with
// y extent 1 is 2 tall and the plane is 10 by 10.
struct Expected {
    PrimitiveType type;
    Vec3 extents;
    bool closed;  // every normal points away from the centre
};

const Expected PRIMITIVES[] = {
    {PrimitiveType::Box, {0.5f, 0.5f, 0.5f}, true},      {PrimitiveType::Cylinder, {0.5f, 1, 0.5f}, true},
    {PrimitiveType::Capsule, {0.5f, 1, 0.5f}, true},     {PrimitiveType::Sphere, {0.5f, 0.5f, 0.5f}, true},
    {PrimitiveType::Plane, {5, 0, 5}, false},            {PrimitiveType::Quad, {0.5f, 0.5f, 0}, false},
};

TEST(PrimitiveMesh, EveryPrimitiveIsWellFormedWoundOutwardAndOfItsDocumentedSize) {
    for (const Expected& e : PRIMITIVES)
    for (int detail = 0; detail < DETAIL_LEVELS; ++detail) {
        SCOPED_TRACE(std::string(PrimitiveName(e.type)) + " detail " + std::to_string(detail));
        const MeshData m = BuildPrimitive(e.type, detail);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_LE(m.vertices.size(), 65536u) << "indices are 16 bits";
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // Checked before the indices are used below, where one past the end would read outside the
        // vertex array.
        for (uint16_t i : m.indices) ASSERT_LT(i, m.vertices.size());
        for (const MeshVertex& v : m.vertices) {
            ASSERT_NEAR(v.normal.Length(), 1, 1e-4f);
            if (e.closed) {
                // On a convex shape centred on the origin, an outward normal never points against
                // its vertex's position. The small slack allows for rounding.
                ASSERT_GE(Dot(v.normal, v.position), -1e-4f) << "a normal points inwards";
            }
        }
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]],
                             &c = m.vertices[m.indices[t + 2]];
            // The cross product's length is twice the triangle's area and its direction follows
            // the winding. Zero length means a collapsed triangle, and a direction against the
            // normal means a flipped one.
            Vec3 face = Cross(b.position - a.position, c.position - a.position);
            ASSERT_GT(face.Length(), 0) << "degenerate triangle " << t / 3;
            ASSERT_GT(Dot(face, a.normal), 0) << "triangle " << t / 3 << " is wound against its normals";
        }
        EXPECT_NEAR(m.bounds.center.Length(), 0, 1e-4f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.bounds.extents[i], e.extents[i], 1e-4f) << "axis " << i;
    }
}

// How far a point is from the documented surface of a round primitive.
float OffSurface(PrimitiveType type, Vec3 p) {
    // Distance from the y axis, which the capsule and cylinder are built around.
    const float around = std::sqrt(p.x * p.x + p.z * p.z);
    switch (type) {
        case PrimitiveType::Sphere: return std::fabs(p.Length() - 0.5f);
        case PrimitiveType::Capsule: {
            // Heights within the core segment count as 0, so there the test is for a tube of
            // radius 0.5. Above it the rest of the height joins in: the tip (0, 1, 0) gives y =
            // 0.5 and sqrt(0 + 0.25) - 0.5 = 0.
            const float y = std::fabs(p.y) <= 0.5f ? 0 : std::fabs(p.y) - 0.5f;  // from the core segment
            return std::fabs(std::sqrt(around * around + y * y) - 0.5f);
        }
        case PrimitiveType::Cylinder:
            // A vertex at y = +-1 may belong to a cap and lie anywhere inside its disc, so only
            // what sticks out past 0.5 counts. Elsewhere it must sit on the side wall.
            return std::fabs(std::fabs(p.y) - 1) < 1e-5f ? std::fmax(around - 0.5f, 0.0f) : std::fabs(around - 0.5f);
        default: return 0;
    }
}

TEST(PrimitiveMesh, RoundPrimitivesLieOnTheirSurfaceAllTheWayAround) {
    for (PrimitiveType type : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder}) {
        SCOPED_TRACE(PrimitiveName(type));
        const MeshData m = BuildPrimitive(type);
        bool reachesMiddle = false;
        for (const MeshVertex& v : m.vertices) {
            ASSERT_LT(OffSurface(type, v.position), 1e-4f)
                << "vertex (" << v.position.x << ", " << v.position.y << ", " << v.position.z << ")";
            // The sphere needs a vertex on its equator. For the other two, any vertex with y from
            // -0.5 to 0.5 will do.
            reachesMiddle |= std::fabs(v.position.y) < 1e-4f || (type != PrimitiveType::Sphere && std::fabs(v.position.y) <= 0.5f);
        }
        EXPECT_TRUE(reachesMiddle);
    }
    // The capsule's middle is its full width: a vertex ring at y = +-0.5, radius 0.5.
    const MeshData capsule = BuildPrimitive(PrimitiveType::Capsule);
    // Counts vertices on both rings together, so the least allowed, 48, is 24 for each ring.
    int waist = 0;
    for (const MeshVertex& v : capsule.vertices)
        if (std::fabs(std::fabs(v.position.y) - 0.5f) < 1e-4f && std::fabs(std::hypot(v.position.x, v.position.z) - 0.5f) < 1e-4f)
            ++waist;
    EXPECT_GE(waist, 2 * 24);
}

TEST(PrimitiveMesh, ClosedPrimitivesCoverTheirWholeSurface) {
    // The areas of the triangles add up to the surface (round ones a little under it).
    struct Area {
        PrimitiveType type;
        float area;
        float tolerance;
    };
    // 4 * PI * r * r with r = 0.5, which comes to PI. The capsule adds a tube of length 1 to it,
    // another PI.
    const float sphere = 4 * PI * 0.25f;
    const Area areas[] = {
        {PrimitiveType::Box, 6, 1e-3f},
        {PrimitiveType::Cylinder, 2 * PI * 0.5f * 2 + 2 * PI * 0.25f, 0.04f},
        {PrimitiveType::Capsule, sphere + 2 * PI * 0.5f * 1, 0.04f},
        {PrimitiveType::Sphere, sphere, 0.04f},
        {PrimitiveType::Plane, 100, 1e-2f},
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(PrimitiveName(a.type));
        const MeshData m = BuildPrimitive(a.type);
        float total = 0;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const Vec3 p = m.vertices[m.indices[t]].position, q = m.vertices[m.indices[t + 1]].position,
                       r = m.vertices[m.indices[t + 2]].position;
            total += Cross(q - p, r - p).Length() * 0.5f;
        }
        // The tolerance is a share of the area, not an amount: 0.04 allows 4 percent. A box
        // missing one face would give 5/6, about 0.83, and fail.
        EXPECT_NEAR(total / a.area, 1, a.tolerance);
    }
}

// The cell a bend allows keeps a straight cell within BEND_TOLERANCE of the curve wherever
// it lies beyond the falloff; with no bend (the menu) cells are only as fine as fog needs.
TEST(PrimitiveMesh, CellsAreAsLongAsTheBendAllows) {
    EXPECT_FLOAT_EQ(CellSizeFor({}), FLAT_CELL_SIZE);
    EXPECT_NEAR(CellSizeFor({0.002f, -0.0015f, 0}), CELL_SIZE, 1e-4f) << "the game's bend";
    // 16 segments over 160 m are cells of 10 m; under the game's bend the same stretch takes 64,
    // cells of 2.5 m.
    EXPECT_EQ(FACE_GRID_SEGMENTS[FaceGridLevel(160, CellSizeFor({}))], 16) << "a flat 160 m stand";
    EXPECT_EQ(FACE_GRID_SEGMENTS[FaceGridLevel(160, CellSizeFor({0.002f, -0.0015f, 0}))], 64);
    // The game's bend, a much stronger one and a very weak one, so the limit is tried at both ends
    // as well as in normal use.
    for (Vec3 amount : {Vec3{0.002f, -0.0015f, 0}, Vec3{0, -0.02f, 0}, Vec3{0.0001f, 0, 0}}) {
        BendParams bend;
        bend.amount = amount;
        bend.falloff = 15;
        const float cell = CellSizeFor(amount);
        EXPECT_LE(cell, FLAT_CELL_SIZE);
        float worst = 0;
        for (float start = 0; start < 100; start += 7) {
            const Vec3 a = BendPoint({0, 0, start}, bend), b = BendPoint({0, 0, start + cell}, bend);
            const Vec3 mid = BendPoint({0, 0, start + cell / 2}, bend);
            // Compares the middle of the straight cell with the bent point at the same place: the
            // gap a viewer would see between a flat cell and the true curve. The worst over all
            // starts is kept.
            worst = std::max(worst, ((a + b) * 0.5f - mid).Length());
        }
        EXPECT_LE(worst, BEND_TOLERANCE * 1.05f) << "amount " << amount.x << " " << amount.y;
    }
}

TEST(PrimitiveMesh, FaceGridsSplitOnlyAsFinelyAsTheStretchDownTheBendNeeds) {
    const struct {
        float along;
        int segments;
    } cases[] = {
        {0, 1},        // a side across the track: the bend moves it as a whole
        {CELL_SIZE, 1},
        {CELL_SIZE * 1.01f, 2},
        {163, 64},     // a section's ground: cells of about 2.5
        {1e6f, 128},   // the finest is the most there is
    };
    for (const auto& c : cases)
        EXPECT_EQ(FACE_GRID_SEGMENTS[FaceGridLevel(c.along)], c.segments) << "stretch " << c.along;

    // 4 by 2 cells share their corners: 5 * 3 = 15 vertices, and 8 cells of two triangles make 48
    // indices.
    const MeshData grid = BuildFaceGrid(4, 2);
    EXPECT_EQ(grid.vertices.size(), 5u * 3u);
    ASSERT_EQ(grid.indices.size(), 4u * 2u * 6u);
    for (size_t t = 0; t < grid.indices.size(); t += 3) {
        const Vec3 a = grid.vertices[grid.indices[t]].position, b = grid.vertices[grid.indices[t + 1]].position,
                   c = grid.vertices[grid.indices[t + 2]].position;
        ASSERT_GT(Cross(b - a, c - a).z, 0) << "triangle " << t / 3 << " does not face +z";
    }
    EXPECT_NEAR(grid.bounds.extents.x, 0.5f, 1e-6f);
    EXPECT_NEAR(grid.bounds.extents.y, 0.5f, 1e-6f);
}

TEST(PrimitiveMesh, BoxGridsSplitEachAxisByItsOwnLevelAndStayClosedAndOutward) {
    // x, y and z are levels, not segment counts: level 0 is 1 segment, 2 is 4, 3 is 8 and 6 is 64.
    // Opposite faces come in pairs of two-triangle cells, so the total is 2 * 2 * (xy + yz + zx).
    // For {3, 0, 2} that is 4 * (8 + 4 + 32) = 176.
    const struct {
        int x, y, z;
        size_t triangles;
    } cases[] = {
        {0, 0, 0, 12},
        {0, 0, 6, 2 * 2 * (1 + 64 + 64)},  // long down z: the four long sides split 64 times
        {3, 0, 2, 2 * 2 * (8 + 8 * 4 + 4)},
    };
    for (const auto& c : cases) {
        const MeshData m = BuildBoxGrid(c.x, c.y, c.z);
        EXPECT_EQ(m.indices.size() / 3, c.triangles) << c.x << " " << c.y << " " << c.z;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]],
                             &d = m.vertices[m.indices[t + 2]];
            ASSERT_GT(Dot(Cross(b.position - a.position, d.position - a.position), a.normal), 0);
            ASSERT_GT(Dot(a.normal, a.position), 0) << "a normal points inwards";
        }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.bounds.extents[i], 0.5f, 1e-6f);
    }
    // Finest on every axis would need more vertices than 16-bit indices reach: it coarsens.
    const MeshData huge = BuildBoxGrid(FACE_GRID_LEVELS - 1, FACE_GRID_LEVELS - 1, FACE_GRID_LEVELS - 1);
    // At 128 segments everywhere, six separate faces would take 6 * 129 * 129 = 99846 vertices,
    // too many for 16 bits.
    EXPECT_LE(huge.vertices.size(), 65536u);
    // Also guards against coarsening too far: 64 segments on every axis give 49152 triangles and
    // pass, while 32 give 12288 and fail.
    EXPECT_GT(huge.indices.size() / 3, 6u * 64 * 64);
}

TEST(PrimitiveMesh, RoundPrimitivesGetCoarserTheSmallerTheyLook) {
    // Detail 0 is the finest level and 2 the coarsest.
    const struct {
        float scale;
        float distance;
        int detail;
    } cases[] = {
        {1, 4, 0},     // the Hero's parts in front of the camera
        {1, 20, 1},    // a coin a little down the track
        {1, 120, 2},   // far away: a few pixels
        {10, 120, 1},  // big things stay finer for longer
        {1, 0, 0},     // the eye inside it
    };
    for (const auto& c : cases) {
        // The eye is at the origin, so the translation along z is the viewing distance.
        const Mat4 m = Mat4::TRS({0, 0, c.distance}, Quat{}, {c.scale, c.scale, c.scale});
        EXPECT_EQ(RoundDetailFor(m, {}), c.detail) << "scale " << c.scale << " at " << c.distance;
    }
    EXPECT_LT(BuildPrimitive(PrimitiveType::Sphere, 2).indices.size(), BuildPrimitive(PrimitiveType::Sphere, 0).indices.size() / 4);
}

// Writes each primitive's name and parses it back, so a type whose name the parser does not know
// fails here.
TEST(PrimitiveMesh, NamesRoundTripAndUnknownOnesAreRefused) {
    for (const Expected& e : PRIMITIVES) {
        PrimitiveType parsed{};
        ASSERT_TRUE(PrimitiveFromName(PrimitiveName(e.type), parsed));
        EXPECT_EQ(parsed, e.type);
    }
    PrimitiveType out = PrimitiveType::Sphere;
    EXPECT_FALSE(PrimitiveFromName("box", out)) << "names are exact";
    EXPECT_FALSE(PrimitiveFromName("", out));
    EXPECT_FALSE(PrimitiveFromName("Cube", out));
}

}  // namespace
}  // namespace engine
