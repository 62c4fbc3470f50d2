// Sprites: the named pictures that images show, drawn from shape recipes.
//
// The catalogue is a data asset ("GameResources/UI/Sprites", type "SpriteCatalogue"):
//
//   {"type": "SpriteCatalogue", "sprites": [
//     {"name": "coin", "size": 128, "border": 0, "shapes": [
//       {"shape": "circle", "center": [0.5, 0.5], "radius": 0.46, "color": [0.95, 0.7, 0.1]},
//       {"shape": "ring", "center": [0.5, 0.5], "radius": 0.36, "width": 0.05, "color": [1, 0.85, 0.3]}]}]}
//
// A sprite is a square of `size` pixels; shapes are painted in order, each over the ones
// before, in coordinates of that square (0,0 bottom-left, 1,1 top-right; lengths in the
// same units):
//   rect     "min", "max", "radius" (corner rounding, default 0)
//   circle   "center", "radius"
//   ring     "center", "radius", "width", "from"/"to" (degrees counter-clockwise from +x;
//            default the whole ring; the ends are round)
//   star     "center", "points", "outer", "inner", "rotation" (degrees, default 0: a point up)
//   polygon  "points": [[x, y], ...] (three or more; even-odd filling)
//   line     "from", "to", "width" (round ends)
// Every shape has a "color" ([r, g, b] or [r, g, b, a], each 0..1). "border" (0..0.5,
// default 0) is the part of each side that keeps its size when the sprite is stretched over
// a rectangle of another shape (panels, buttons): nine-slice drawing in the renderer.
// Edges are anti-aliased from each shape's signed distance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/type_registry.h"
#include "engine/math/math.h"

namespace engine {

enum class SpriteShapeKind : uint8_t { Rect, Circle, Ring, Star, Polygon, Line };

struct SpriteShape {
    SpriteShapeKind kind = SpriteShapeKind::Rect;
    Color color{};
    Vec2 a{}, b{};           // rect min/max, circle/ring/star centre (a), line from/to
    float radius = 0;        // rect corner, circle, ring; star outer
    float width = 0;         // ring, line
    float inner = 0;         // star
    float from = 0, to = 360;  // ring arc
    std::vector<Vec2> points;  // polygon; a star's outline
};

struct SpriteDef {
    std::string name;
    int size = 0;
    float border = 0;
    std::vector<SpriteShape> shapes;
};

class SpriteCatalogue {
public:
    static constexpr const char* PATH = "GameResources/UI/Sprites";

    // Reads and checks a catalogue document: false with a message naming the sprite and shape.
    static bool Read(const Json& json, SpriteCatalogue& out, std::string* error);
    // The shipped catalogue, loaded once (nullptr and an error logged if it is bad).
    static std::shared_ptr<const SpriteCatalogue> Load();

    const SpriteDef* Find(std::string_view name) const;
    const std::vector<SpriteDef>& Sprites() const { return _sprites; }

private:
    std::vector<SpriteDef> _sprites;
};

// Straight-alpha RGBA, 4 bytes a pixel, rows from the top.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    // Pixels with any coverage.
    int OpaqueCount() const;
};

// Paints `sprite` at `size` pixels square (0: its own size).
RgbaImage RasterizeSprite(const SpriteDef& sprite, int size = 0);

// Every sprite of a catalogue painted into one image, for the renderer to upload.
struct SpriteAtlas {
    struct Entry {
        std::string name;
        int x = 0, y = 0, size = 0;  // in atlas pixels, y from the top
        float border = 0;
    };
    RgbaImage image;
    std::vector<Entry> entries;
    const Entry* Find(std::string_view name) const;
};
SpriteAtlas BuildSpriteAtlas(const SpriteCatalogue& catalogue);

}  // namespace engine
