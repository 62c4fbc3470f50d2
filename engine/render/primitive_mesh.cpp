#include "engine/render/primitive_mesh.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr const char* NAMES[PRIMITIVE_TYPE_COUNT] = {"Box", "Cylinder", "Capsule", "Sphere", "Plane", "Quad"};

uint16_t Index(const MeshData& m) { return static_cast<uint16_t>(m.vertices.size()); }

// A flat grid centred at `c`, spanning c +- u and c +- v in su x sv cells, facing Cross(u, v).
void AddGrid(MeshData& m, Vec3 c, Vec3 u, Vec3 v, int su, int sv) {
    const Vec3 n = Cross(u, v).Normalized();
    const uint16_t base = Index(m);
    for (int j = 0; j <= sv; ++j)
        for (int i = 0; i <= su; ++i) {
            float a = 2.0f * static_cast<float>(i) / static_cast<float>(su) - 1;
            float b = 2.0f * static_cast<float>(j) / static_cast<float>(sv) - 1;
            m.vertices.push_back({c + u * a + v * b, n});
        }
    const int row = su + 1;
    for (int j = 0; j < sv; ++j)
        for (int i = 0; i < su; ++i) {
            auto at = [&](int di, int dj) { return static_cast<uint16_t>(base + (j + dj) * row + i + di); };
            m.indices.insert(m.indices.end(), {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)});
        }
}

// The six faces of the unit box, each split by the cell counts of the two axes it spans.
void AddBox(MeshData& m, const int segments[3]) {
    const Vec3 half[3] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}};
    for (int axis = 0; axis < 3; ++axis) {
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        AddGrid(m, half[axis], half[i], half[j], segments[i], segments[j]);
        // The far side faces the other way: its two spans cross the other way round.
        AddGrid(m, -half[axis], half[j], half[i], segments[j], segments[i]);
    }
}

// Latitude rings from the top pole down to `lowest` (radians from the pole), lifted by `lift`.
void AddRoundBody(MeshData& m, int around, int rings, float lowest, float lift) {
    const uint16_t base = Index(m);
    for (int k = 0; k <= rings; ++k) {
        float theta = lowest * static_cast<float>(k) / static_cast<float>(rings);
        for (int s = 0; s <= around; ++s) {
            float phi = 2 * PI * static_cast<float>(s) / static_cast<float>(around);
            Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            m.vertices.push_back({n * 0.5f + Vec3{0, lift, 0}, n});
        }
    }
    const int row = around + 1;
    for (int k = 0; k < rings; ++k)
        for (int s = 0; s < around; ++s) {
            auto at = [&](int dk, int ds) { return static_cast<uint16_t>(base + (k + dk) * row + s + ds); };
            m.indices.insert(m.indices.end(), {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)});
        }
}

void AddCylinder(MeshData& m, int around) {
    constexpr int HEIGHT_SEGMENTS = 4;
    const uint16_t base = Index(m);
    for (int k = 0; k <= HEIGHT_SEGMENTS; ++k) {
        float y = 1 - 2.0f * static_cast<float>(k) / HEIGHT_SEGMENTS;
        for (int s = 0; s <= around; ++s) {
            float phi = 2 * PI * static_cast<float>(s) / static_cast<float>(around);
            Vec3 n{std::cos(phi), 0, std::sin(phi)};
            m.vertices.push_back({Vec3{n.x * 0.5f, y, n.z * 0.5f}, n});
        }
    }
    const int row = around + 1;
    for (int k = 0; k < HEIGHT_SEGMENTS; ++k)
        for (int s = 0; s < around; ++s) {
            auto at = [&](int dk, int ds) { return static_cast<uint16_t>(base + (k + dk) * row + s + ds); };
            m.indices.insert(m.indices.end(), {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)});
        }
    for (float side : {1.0f, -1.0f}) {
        const Vec3 n{0, side, 0};
        const uint16_t centre = Index(m);
        m.vertices.push_back({Vec3{0, side, 0}, n});
        for (int s = 0; s <= around; ++s) {
            float phi = 2 * PI * static_cast<float>(s) / static_cast<float>(around);
            m.vertices.push_back({Vec3{std::cos(phi) * 0.5f, side, std::sin(phi) * 0.5f}, n});
        }
        for (int s = 0; s < around; ++s)
            m.indices.insert(m.indices.end(), {centre, static_cast<uint16_t>(centre + 1 + s),
                                               static_cast<uint16_t>(centre + 2 + s)});
    }
}

// Drops degenerate triangles (at poles) and turns each remaining one to face along its
// vertices' normals, so every generator can emit its cells in whichever order is natural.
void Orient(MeshData& m) {
    std::vector<uint16_t> kept;
    kept.reserve(m.indices.size());
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        uint16_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        const MeshVertex &va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
        Vec3 face = Cross(vb.position - va.position, vc.position - va.position);
        if (face.SqrLength() < 1e-12f) continue;
        if (Dot(face, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
        kept.insert(kept.end(), {a, b, c});
    }
    m.indices = std::move(kept);
}

void ComputeBounds(MeshData& m) {
    Vec3 lo = m.vertices.front().position, hi = lo;
    for (const MeshVertex& v : m.vertices)
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], v.position[i]);
            hi[i] = std::max(hi[i], v.position[i]);
        }
    m.bounds = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}
}  // namespace

bool PrimitiveFromName(std::string_view name, PrimitiveType& out) {
    for (int i = 0; i < PRIMITIVE_TYPE_COUNT; ++i)
        if (name == NAMES[i]) {
            out = static_cast<PrimitiveType>(i);
            return true;
        }
    return false;
}

const char* PrimitiveName(PrimitiveType type) { return NAMES[static_cast<int>(type)]; }

MeshData BuildPrimitive(PrimitiveType type, int detail) {
    detail = std::clamp(detail, 0, DETAIL_LEVELS - 1);
    const int around = ROUND_SEGMENTS[detail];
    const int rings = ROUND_RINGS[detail];
    MeshData m;
    switch (type) {
        case PrimitiveType::Box: {
            const int unsplit[3] = {1, 1, 1};
            AddBox(m, unsplit);
            break;
        }
        case PrimitiveType::Cylinder: AddCylinder(m, around); break;
        case PrimitiveType::Capsule: {
            // A sphere cut at the equator, its halves pushed apart; the equator ring is
            // doubled so the straight part between the halves is its own band.
            const int half = rings / 2;
            AddRoundBody(m, around, half, PI / 2, 0.5f);
            const size_t upper = m.vertices.size();
            AddRoundBody(m, around, half, PI / 2, -0.5f);
            // The second body is another top half: mirror it into the bottom half.
            for (size_t i = upper; i < m.vertices.size(); ++i) {
                MeshVertex& v = m.vertices[i];
                v.position.y = -(v.position.y + 0.5f) - 0.5f;
                v.normal.y = -v.normal.y;
            }
            // The band: the upper equator ring to the lower one.
            const uint16_t top = static_cast<uint16_t>((half) * (around + 1));
            const uint16_t bottom = static_cast<uint16_t>(upper + half * (around + 1));
            for (int s = 0; s < around; ++s) {
                uint16_t a = static_cast<uint16_t>(top + s), b = static_cast<uint16_t>(bottom + s);
                m.indices.insert(m.indices.end(), {a, b, static_cast<uint16_t>(b + 1), a,
                                                   static_cast<uint16_t>(b + 1), static_cast<uint16_t>(a + 1)});
            }
            break;
        }
        case PrimitiveType::Sphere: AddRoundBody(m, around, rings, PI, 0); break;
        case PrimitiveType::Plane: AddGrid(m, {}, Vec3{0, 0, 5}, Vec3{5, 0, 0}, 1, 1); break;
        case PrimitiveType::Quad: AddGrid(m, {}, Vec3{0, 0.5f, 0}, Vec3{0.5f, 0, 0}, 1, 1); break;
    }
    Orient(m);
    ComputeBounds(m);
    return m;
}

int RoundDetailFor(const Mat4& m, Vec3 eye) {
    // Apparent size: the object's largest scale (a round primitive is about one unit across
    // per unit of scale) over its distance. 0.1 is about 60 pixels in a 720-pixel-high
    // picture at a 60 degree field of view, 0.025 about 15.
    constexpr float CLOSE_UP = 0.1f, MIDDLE = 0.025f;
    float size = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float* c = m.m[axis];
        size = std::max(size, std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    }
    const Vec3 centre{m.m[3][0], m.m[3][1], m.m[3][2]};
    const float distance = std::max((centre - eye).Length() - size, 1e-3f);
    const float apparent = size / distance;
    return apparent > CLOSE_UP ? 0 : apparent > MIDDLE ? 1 : 2;
}

MeshData BuildFaceGrid(int nu, int nv) {
    MeshData m;
    AddGrid(m, {}, Vec3{0.5f, 0, 0}, Vec3{0, 0.5f, 0}, nu, nv);
    ComputeBounds(m);
    return m;
}

MeshData BuildBoxGrid(int levelX, int levelY, int levelZ) {
    int levels[3] = {std::clamp(levelX, 0, FACE_GRID_LEVELS - 1), std::clamp(levelY, 0, FACE_GRID_LEVELS - 1),
                     std::clamp(levelZ, 0, FACE_GRID_LEVELS - 1)};
    auto vertexCount = [&] {
        size_t n = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const size_t a = static_cast<size_t>(FACE_GRID_SEGMENTS[levels[(axis + 1) % 3]]) + 1;
            const size_t b = static_cast<size_t>(FACE_GRID_SEGMENTS[levels[(axis + 2) % 3]]) + 1;
            n += 2 * a * b;
        }
        return n;
    };
    // Indices are 16 bits: a box long down the bend on all three of its axes gets longer cells.
    while (vertexCount() > 65536) *std::max_element(levels, levels + 3) -= 1;
    const int segments[3] = {FACE_GRID_SEGMENTS[levels[0]], FACE_GRID_SEGMENTS[levels[1]], FACE_GRID_SEGMENTS[levels[2]]};
    MeshData m;
    AddBox(m, segments);
    Orient(m);
    ComputeBounds(m);
    return m;
}

float CellSizeFor(Vec3 bendAmount) {
    // |amount| * L^2 / 4 <= tolerance.
    const float amount = bendAmount.Length();
    if (!(amount > 0)) return FLAT_CELL_SIZE;
    return std::min(2 * std::sqrt(BEND_TOLERANCE / amount), FLAT_CELL_SIZE);
}

int FaceGridLevel(float lengthAlongBend, float cellSize) {
    for (int level = 0; level < FACE_GRID_LEVELS; ++level)
        if (lengthAlongBend / static_cast<float>(FACE_GRID_SEGMENTS[level]) <= cellSize) return level;
    return FACE_GRID_LEVELS - 1;
}

}  // namespace engine
