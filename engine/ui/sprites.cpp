/*
 * Turns JSON descriptions of sprites into pixels. SpriteCatalogue::Read checks and stores the
 * shapes, RasterizeSprite paints a sprite's shapes in list order from their signed distances, and
 * BuildSpriteAtlas packs the painted sprites into one image. Shape coordinates are fractions of
 * the sprite's square with y up, while image rows run from the top, so painting flips y. The
 * painting code does not repeat the checks made while reading, so a new shape kind needs a branch
 * in ReadShape, Distance and BoundsOf alike.
 */
#include "engine/ui/sprites.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/resources.h"
#include "engine/core/log.h"

namespace engine {

// ---- Reading and checking ---------------------------------------------------------------

namespace {

constexpr int MIN_SIZE = 8;
constexpr int MAX_SIZE = 1024;

// Typed access to one JSON object, with `where` put before each message. It refers to the JSON
// without copying it, so it must not outlive it.
struct Reader {
    const Json& json;
    std::string where;
    std::string* error;

    // The result is false in each case, so a check can fail with a single return statement;
    // `error` may be null.
    bool Fail(const std::string& message) const {
        if (error) *error = where + ": " + message;
        return false;
    }
    bool Number(const char* key, float& out, bool required, float lo, float hi) const {
        // A missing optional key leaves `out` untouched, so the caller's default stands.
        if (!json.contains(key)) return required ? Fail(std::string("needs \"") + key + "\"") : true;
        const Json& v = json[key];
        if (!v.is_number()) return Fail(std::string("\"") + key + "\" must be a number");
        out = v.get<float>();
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too.
        if (!(out >= lo && out <= hi))
            return Fail(std::string("\"") + key + "\" must be within " + std::to_string(lo) + ".." + std::to_string(hi));
        return true;
    }
    static bool ReadPoint(const Json& v, Vec2& out) {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
        out = {v[0].get<float>(), v[1].get<float>()};
        // Tested after the conversion because a large double can become infinite as a float. `out`
        // has been written even when this returns false.
        return std::isfinite(out.x) && std::isfinite(out.y);
    }
    bool Point(const char* key, Vec2& out) const {
        if (!json.contains(key)) return Fail(std::string("needs \"") + key + "\"");
        if (!ReadPoint(json[key], out)) return Fail(std::string("\"") + key + "\" must be [x, y]");
        return true;
    }
    bool ColorValue(Color& out) const {
        if (!json.contains("color")) return Fail("needs \"color\"");
        const Json& v = json["color"];
        if (!v.is_array() || v.size() < 3 || v.size() > 4) return Fail("\"color\" must be [r, g, b] or [r, g, b, a]");
        // Alpha starts at 1, so a colour of three components is opaque.
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) return Fail("\"color\" holds a value that is not a number");
            c[i] = v[i].get<float>();
            if (!(c[i] >= 0 && c[i] <= 1)) return Fail("\"color\" components are 0..1");
        }
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
};

// `s` must come in fresh, because stars and polygons append to its points; after a failure it may
// be partly filled.
bool ReadShape(const Json& json, const std::string& where, SpriteShape& s, std::string* error) {
    Reader r{json, where, error};
    if (!json.is_object()) return r.Fail("a shape is an object");
    if (!json.contains("shape") || !json["shape"].is_string()) return r.Fail("needs \"shape\", its kind");
    const std::string kind = json["shape"].get<std::string>();
    if (!r.ColorValue(s.color)) return false;
    constexpr float BIG = 4;  // shapes may reach a little outside the square, not far
    if (kind == "rect") {
        s.kind = SpriteShapeKind::Rect;
        if (!r.Point("min", s.a) || !r.Point("max", s.b) || !r.Number("radius", s.radius, false, 0, 0.5f)) return false;
        // Strictly greater, so the rectangle has a positive width and height.
        if (!(s.b.x > s.a.x && s.b.y > s.a.y)) return r.Fail("\"max\" must be above and right of \"min\"");
    } else if (kind == "circle") {
        s.kind = SpriteShapeKind::Circle;
        if (!r.Point("center", s.a) || !r.Number("radius", s.radius, true, 1e-3f, BIG)) return false;
    } else if (kind == "ring") {
        s.kind = SpriteShapeKind::Ring;
        if (!r.Point("center", s.a) || !r.Number("radius", s.radius, true, 1e-3f, BIG) ||
            !r.Number("width", s.width, true, 1e-3f, BIG) || !r.Number("from", s.from, false, -720, 720) ||
            !r.Number("to", s.to, false, -720, 720))
            return false;
        // Compared only once both are read, since either may be absent and keep its default.
        if (!(s.to > s.from)) return r.Fail("\"to\" must be greater than \"from\"");
    } else if (kind == "star") {
        s.kind = SpriteShapeKind::Star;
        float points = 5, rotation = 0;
        if (!r.Point("center", s.a) || !r.Number("points", points, true, 3, 32) ||
            !r.Number("outer", s.radius, true, 1e-3f, BIG) || !r.Number("inner", s.inner, true, 1e-3f, BIG) ||
            !r.Number("rotation", rotation, false, -360, 360))
            return false;
        // Number reads floats, so 5.5 passes its range check and has to be refused here.
        if (points != std::floor(points)) return r.Fail("\"points\" must be a whole number");
        if (!(s.inner < s.radius)) return r.Fail("\"inner\" must be less than \"outer\"");
        int n = static_cast<int>(points);
        // Outer and inner corners alternate, starting straight up when the rotation is 0. Five
        // points give ten corners, 36 degrees apart.
        for (int i = 0; i < 2 * n; ++i) {
            float angle = (90 + rotation) * DEG2RAD + PI * static_cast<float>(i) / static_cast<float>(n);
            float radius = i % 2 == 0 ? s.radius : s.inner;
            s.points.push_back({s.a.x + radius * std::cos(angle), s.a.y + radius * std::sin(angle)});
        }
    } else if (kind == "polygon") {
        s.kind = SpriteShapeKind::Polygon;
        if (!json.contains("points") || !json["points"].is_array() || json["points"].size() < 3)
            return r.Fail("\"points\" must list three or more [x, y]");
        for (const Json& p : json["points"]) {
            Vec2 v;
            if (!Reader::ReadPoint(p, v)) return r.Fail("\"points\" entries are [x, y]");
            s.points.push_back(v);
        }
    } else if (kind == "line") {
        s.kind = SpriteShapeKind::Line;
        // Equal ends are accepted: SegmentDistance then measures to a point, and the line is
        // painted as a round dot.
        if (!r.Point("from", s.a) || !r.Point("to", s.b) || !r.Number("width", s.width, true, 1e-3f, BIG)) return false;
    } else {
        return r.Fail("unknown shape \"" + kind + "\" (rect, circle, ring, star, polygon, line)");
    }
    return true;
}

}  // namespace

bool SpriteCatalogue::Read(const Json& json, SpriteCatalogue& out, std::string* error) {
    // The list is emptied first, so after a failure `out` holds just the sprites that came before
    // the bad one.
    out._sprites.clear();
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    if (!json.contains("sprites") || !json["sprites"].is_array()) return fail("needs \"sprites\", a list");
    for (size_t i = 0; i < json["sprites"].size(); ++i) {
        const Json& j = json["sprites"][i];
        std::string where = "sprite " + std::to_string(i);
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
            return fail(where + ": needs a \"name\"");
        SpriteDef def;
        def.name = j["name"].get<std::string>();
        where = "sprite '" + def.name + "'";
        // `def` joins the list only at the end of the loop, so this compares it with the earlier
        // sprites and not with itself.
        if (out.Find(def.name)) return fail(where + ": the name is used twice");
        // The value must be written as an integer: 64.0 is refused.
        if (!j.contains("size") || !j["size"].is_number_integer() || j["size"].get<int>() < MIN_SIZE ||
            j["size"].get<int>() > MAX_SIZE)
            return fail(where + ": \"size\" must be a whole number of pixels, " + std::to_string(MIN_SIZE) + " to " +
                        std::to_string(MAX_SIZE));
        def.size = j["size"].get<int>();
        Reader r{j, where, error};
        if (!r.Number("border", def.border, false, 0, 0.5f)) return false;
        if (!j.contains("shapes") || !j["shapes"].is_array() || j["shapes"].empty())
            return fail(where + ": needs \"shapes\", a list of one or more");
        for (size_t k = 0; k < j["shapes"].size(); ++k) {
            SpriteShape shape;
            if (!ReadShape(j["shapes"][k], where + " shape " + std::to_string(k), shape, error)) return false;
            def.shapes.push_back(std::move(shape));
        }
        out._sprites.push_back(std::move(def));
    }
    return true;
}

std::shared_ptr<const SpriteCatalogue> SpriteCatalogue::Load() { return Resources::Load<SpriteCatalogue>(PATH); }

// The result points into the catalogue's own list, so it is good only while that list lives and is
// unchanged.
const SpriteDef* SpriteCatalogue::Find(std::string_view name) const {
    for (const SpriteDef& s : _sprites)
        if (s.name == name) return &s;
    return nullptr;
}

// ---- Painting ---------------------------------------------------------------------------

namespace {

float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a, ap = p - a;
    float len2 = ab.x * ab.x + ab.y * ab.y;
    // Clamping makes points beyond an end measure to that end, which rounds a line's caps. A
    // segment of no length would divide by zero, so it uses its start.
    float t = len2 > 0 ? Clamp01((ap.x * ab.x + ap.y * ab.y) / len2) : 0;
    return Length(p - (a + ab * t));
}

float PolygonDistance(Vec2 p, const std::vector<Vec2>& pts) {
    float d = 1e9f;
    bool inside = false;
    // `j` trails `i` and starts at the last point, so the closing edge is covered too.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        d = std::min(d, SegmentDistance(p, pts[j], pts[i]));
        // Even-odd test: each edge crossed by a ray going right flips `inside`. The first
        // condition also leaves out horizontal edges, whose height would be a zero divisor below.
        if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
            p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
            inside = !inside;
    }
    return inside ? -d : d;
}

// Signed distance from `p` to the shape's edge, negative inside.
float Distance(const SpriteShape& s, Vec2 p) {
    switch (s.kind) {
        case SpriteShapeKind::Rect: {
            Vec2 center = (s.a + s.b) * 0.5f;
            Vec2 half = (s.b - s.a) * 0.5f;
            // The corner radius cannot exceed half the shorter side: a 0.4 by 0.2 rectangle asking
            // for 0.5 gets 0.1.
            float r = std::min({s.radius, half.x, half.y});
            // `q` is measured from the inner rectangle left after taking the radius off each side;
            // subtracting `r` at the end grows it back with round corners.
            Vec2 q{std::fabs(p.x - center.x) - (half.x - r), std::fabs(p.y - center.y) - (half.y - r)};
            Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
            return Length(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
        }
        case SpriteShapeKind::Circle: return Length(p - s.a) - s.radius;
        case SpriteShapeKind::Ring: {
            Vec2 d = p - s.a;
            // A sweep of 360 degrees or more has no ends, so the angle does not matter.
            if (s.to - s.from < 360) {
                float angle = std::atan2(d.y, d.x) * RAD2DEG;
                // atan2 gives -180..180, so the angle is moved into the turn that starts at
                // `from`. For an arc from 300 to 400, an angle of 20 becomes 380 and lies on it.
                float from = s.from;
                while (angle < from) angle += 360;
                while (angle >= from + 360) angle -= 360;
                if (angle > s.to) {
                    auto end = [&](float deg) {
                        return s.a + Vec2{std::cos(deg * DEG2RAD), std::sin(deg * DEG2RAD)} * s.radius;
                    };
                    // Past the sweep the nearer end point counts, which gives the arc round caps.
                    return std::min(Length(p - end(s.from)), Length(p - end(s.to))) - s.width * 0.5f;
                }
            }
            return std::fabs(Length(d) - s.radius) - s.width * 0.5f;
        }
        case SpriteShapeKind::Star:
        case SpriteShapeKind::Polygon: return PolygonDistance(p, s.points);
        case SpriteShapeKind::Line: return SegmentDistance(p, s.a, s.b) - s.width * 0.5f;
    }
    return 1e9f;
}

// The shape's extent in sprite units (y up): no pixel outside it gets any coverage.
struct Bounds {
    Vec2 min, max;
};

// RasterizeSprite visits only these bounds plus a margin, so bounds that are too small would cut
// the shape off; larger ones merely cost time.
Bounds BoundsOf(const SpriteShape& s) {
    auto around = [](Vec2 c, float r) { return Bounds{{c.x - r, c.y - r}, {c.x + r, c.y + r}}; };
    switch (s.kind) {
        case SpriteShapeKind::Rect:
            return {{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y)}, {std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)}};
        case SpriteShapeKind::Circle: return around(s.a, s.radius);
        // An arc also gets the box of the whole ring.
        case SpriteShapeKind::Ring: return around(s.a, s.radius + s.width * 0.5f);
        case SpriteShapeKind::Line: {
            const float r = s.width * 0.5f;
            return {{std::min(s.a.x, s.b.x) - r, std::min(s.a.y, s.b.y) - r},
                    {std::max(s.a.x, s.b.x) + r, std::max(s.a.y, s.b.y) + r}};
        }
        case SpriteShapeKind::Star:
        case SpriteShapeKind::Polygon: {
            // Starts inside out, so the first point sets both corners.
            Bounds b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
            for (Vec2 p : s.points) {
                b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
                b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
            }
            return b;
        }
    }
    return {{0, 0}, {1, 1}};
}

}  // namespace

int RgbaImage::OpaqueCount() const {
    int n = 0;
    // Every fourth byte from index 3 is an alpha. Any value above 0 counts, so faint edge pixels
    // are included.
    for (size_t i = 3; i < pixels.size(); i += 4) n += pixels[i] > 0;
    return n;
}

RgbaImage RasterizeSprite(const SpriteDef& sprite, int size) {
    if (size <= 0) size = sprite.size;
    RgbaImage out;
    out.width = out.height = size;
    // Blending is done in floats and rounded to bytes once at the end, so stacked shapes do not
    // pile up rounding errors.
    std::vector<Color> canvas(static_cast<size_t>(size) * static_cast<size_t>(size), Color{0, 0, 0, 0});
    const float px = static_cast<float>(size);
    for (const SpriteShape& shape : sprite.shapes) {
        // Coverage reaches half a pixel past the edge: a pixel of margin holds all of it.
        const Bounds b = BoundsOf(shape);
        // Clamping clips shapes that reach outside the square, which would otherwise index past
        // the canvas. At size 64, bounds of 0.25 to 0.75 give pixels 15 up to, but not including,
        // 50.
        auto pixel = [&](float units, float margin) {
            return static_cast<int>(std::clamp(std::floor(units * px + margin), 0.0f, px));
        };
        const int x0 = pixel(b.min.x, -1), x1 = pixel(b.max.x, 2);
        // The flip swaps the bounds: the shape's top edge gives the first row.
        const int y0 = pixel(1 - b.max.y, -1), y1 = pixel(1 - b.min.y, 2);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                // Rows are stored from the top; shapes are authored with y up.
                Vec2 p{(static_cast<float>(x) + 0.5f) / px, 1 - (static_cast<float>(y) + 0.5f) / px};
                // The distance in pixels becomes coverage: 0.5 for a pixel centred on the edge, 1
                // from half a pixel inside, 0 from half a pixel outside.
                float coverage = Clamp01(0.5f - Distance(shape, p) * px);
                if (coverage <= 0) continue;
                float a = coverage * shape.color.a;
                Color& dst = canvas[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
                // Source-over blending with colours not multiplied by alpha. Red at alpha 0.5 over
                // opaque black gives alpha 0.5 + 1 * 0.5 = 1 and red 0.5.
                float outA = a + dst.a * (1 - a);
                // Dividing by the new alpha undoes the weighting; the test covers a fully
                // transparent shape on an empty pixel.
                auto mix = [&](float src, float d) { return outA > 0 ? (src * a + d * dst.a * (1 - a)) / outA : 0; };
                dst = {mix(shape.color.r, dst.r), mix(shape.color.g, dst.g), mix(shape.color.b, dst.b), outA};
            }
        }
    }
    out.pixels.resize(canvas.size() * 4);
    // Rounds to nearest, so 0.5 becomes 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255)); };
    for (size_t i = 0; i < canvas.size(); ++i) {
        out.pixels[i * 4 + 0] = byte(canvas[i].r);
        out.pixels[i * 4 + 1] = byte(canvas[i].g);
        out.pixels[i * 4 + 2] = byte(canvas[i].b);
        out.pixels[i * 4 + 3] = byte(canvas[i].a);
    }
    return out;
}

// ---- Atlas ------------------------------------------------------------------------------

const SpriteAtlas::Entry* SpriteAtlas::Find(std::string_view name) const {
    for (const Entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

SpriteAtlas BuildSpriteAtlas(const SpriteCatalogue& catalogue) {
    constexpr int WIDTH = 1024;
    constexpr int PADDING = 2;  // bilinear sampling stays inside each sprite
    SpriteAtlas atlas;
    int x = PADDING, y = PADDING, shelf = 0;
    for (const SpriteDef& s : catalogue.Sprites()) {
        // Sizes up to 1024 are allowed, but padding leaves 1020, so larger sprites are painted at
        // 1020.
        int size = std::min(s.size, WIDTH - 2 * PADDING);
        // After a 512 sprite `x` is 516, and a second one would need 1030 columns, so it moves to
        // x = 2, y = 516.
        if (x + size + PADDING > WIDTH) {
            x = PADDING;
            y += shelf + PADDING;
            shelf = 0;
        }
        // One entry per sprite in catalogue order; the painting loop below pairs them by index.
        atlas.entries.push_back({s.name, x, y, size, s.border});
        x += size + PADDING;
        shelf = std::max(shelf, size);
    }
    // Sized once the placement is finished: 1030 used rows give a height of 2048.
    int height = 1;
    while (height < y + shelf + PADDING) height *= 2;
    atlas.image.width = WIDTH;
    atlas.image.height = height;
    // Zero bytes leave the padding and unused space fully transparent.
    atlas.image.pixels.assign(static_cast<size_t>(WIDTH) * static_cast<size_t>(height) * 4, 0);
    for (size_t i = 0; i < atlas.entries.size(); ++i) {
        const SpriteAtlas::Entry& e = atlas.entries[i];
        // Painted at the entry's size, not the sprite's own, so a capped sprite is redrawn smaller
        // and not cropped.
        RgbaImage img = RasterizeSprite(catalogue.Sprites()[i], e.size);
        for (int row = 0; row < e.size; ++row)
            std::copy_n(img.pixels.begin() + static_cast<ptrdiff_t>(row) * e.size * 4, e.size * 4,
                        atlas.image.pixels.begin() + (static_cast<ptrdiff_t>(e.y + row) * WIDTH + e.x) * 4);
    }
    return atlas;
}

}  // namespace engine
