// Sprites: the shipped catalogue, its checks, and painting recipes into pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/ui/sprites.h"

namespace engine {
namespace {

// Reads the shipped sprite catalogue, paints its recipes into RGBA pixels and compares chosen
// pixels, error messages and atlas places with what is expected. Engine types are registered
// before the load. The tests on real sprites start from this function and stop at once if it
// returns null, while those on parsing rules read small JSON texts written in place. The last test
// goes the other way and looks up in the catalogue the sprite names found in the authored asset
// files.
std::shared_ptr<const SpriteCatalogue> Shipped() {
    RegisterEngineTypes();
    return SpriteCatalogue::Load();
}

TEST(SpriteCatalogueTest, ShippedCatalogueHasTheGamesSpritesAndEachPaintsSomething) {
    auto catalogue = Shipped();
    ASSERT_TRUE(catalogue);
    for (const char* name : {"coin", "wings", "shoes", "magnet", "double_points", "trampoline", "sound_on",
                             "sound_off", "music_on", "music_off", "pause", "continue", "star", "panel", "button"})
        EXPECT_TRUE(catalogue->Find(name)) << name;
    for (const SpriteDef& s : catalogue->Sprites()) {
        // With no size passed, the recipe's own size is used.
        RgbaImage img = RasterizeSprite(s);
        ASSERT_EQ(img.width, s.size) << s.name;
        // At least a twentieth has to be painted: a 64x64 sprite needs more than 4096 / 20 = 204
        // opaque pixels, so one whose shapes fall outside the square or are tiny fails.
        EXPECT_GT(img.OpaqueCount(), img.width * img.height / 20) << s.name << " paints too little";
    }
}

TEST(SpriteCatalogueTest, PaintedPixelsFollowTheShapes) {
    auto catalogue = Shipped();
    ASSERT_TRUE(catalogue);
    // The coin: gold at the centre's edge ring area, clear in the corners.
    RgbaImage coin = RasterizeSprite(*catalogue->Find("coin"), 64);
    EXPECT_EQ(coin.At(0, 0)[3], 0);
    EXPECT_EQ(coin.At(63, 63)[3], 0);
    const uint8_t* gold = coin.At(32 + 12, 32);
    EXPECT_EQ(gold[3], 255);
    EXPECT_GT(gold[0], gold[2] + 100) << "more red than blue: gold";
    // The pause sign: two bars with a gap between them; rows run from the top.
    RgbaImage pause = RasterizeSprite(*catalogue->Find("pause"), 100);
    EXPECT_EQ(pause.At(32, 50)[3], 255);
    EXPECT_EQ(pause.At(50, 50)[3], 0);
    EXPECT_EQ(pause.At(32, 5)[3], 0) << "above the bars";
    // Later shapes paint over earlier ones.
    SpriteCatalogue two;
    std::string error;
    // The rectangle fills the square with solid red, as a colour of three numbers is opaque. The
    // circle reaches 0.3 * 16 = 4.8 pixels from the centre, so it leaves the corner pixel alone.
    ASSERT_TRUE(SpriteCatalogue::Read(Json::parse(R"({"sprites": [{"name": "x", "size": 16, "shapes": [
        {"shape": "rect", "min": [0, 0], "max": [1, 1], "color": [1, 0, 0]},
        {"shape": "circle", "center": [0.5, 0.5], "radius": 0.3, "color": [0, 0, 1, 0.5]}]}]})"),
                                      two, &error))
        << error;
    RgbaImage x = RasterizeSprite(*two.Find("x"));
    EXPECT_EQ(x.At(0, 0)[0], 255);
    // Half-opaque blue over red keeps half of each: 255 * 0.5 = 127.5, rounded to 128. The alpha
    // stays at 255 because the red below was already solid.
    EXPECT_EQ(x.At(8, 8)[0], 128);
    EXPECT_EQ(x.At(8, 8)[2], 128);
    EXPECT_EQ(x.At(8, 8)[3], 255);
}

TEST(SpriteCatalogueTest, BadRecipesAreRejectedWithTheSpriteAndShapeNamed) {
    // Wraps shape texts in a document with one sprite called "icon"; `extra` goes in between the
    // size and the shapes, for faults in the sprite's own fields.
    auto sprite = [](const std::string& shapes, const std::string& extra = "") {
        return R"({"sprites": [{"name": "icon", "size": 64)" + extra + R"(, "shapes": [)" + shapes + "]}]}";
    };
    // A valid shape, so that in the cases using it the only fault is the one being tested. Placed
    // first, it also shows that the second shape is reported as number 1, counting from 0.
    const std::string ok = R"({"shape": "circle", "center": [0.5, 0.5], "radius": 0.4, "color": [1, 1, 1]})";
    struct Case {
        std::string doc;
        // Only a part of the message, looked for anywhere in the error text.
        const char* message;
    } cases[] = {
        {R"({"sprite": []})", "needs \"sprites\""},
        {sprite(R"({"shape": "blob", "color": [1, 1, 1]})"), "sprite 'icon' shape 0: unknown shape \"blob\""},
        {sprite(ok + R"(, {"shape": "circle", "center": [0.5, 0.5], "color": [1, 1, 1]})"), "shape 1: needs \"radius\""},
        {sprite(R"({"shape": "circle", "center": [0.5, 0.5], "radius": 0.4, "color": [1, 2, 1]})"), "0..1"},
        {sprite(R"({"shape": "circle", "center": [0.5], "radius": 0.4, "color": [1, 1, 1]})"), "\"center\" must be [x, y]"},
        {sprite(R"({"shape": "polygon", "points": [[0, 0], [1, 1]], "color": [1, 1, 1]})"), "three or more"},
        {sprite(R"({"shape": "star", "center": [0.5, 0.5], "points": 5, "outer": 0.2, "inner": 0.3, "color": [1, 1, 1]})"),
         "\"inner\" must be less"},
        {sprite(R"({"shape": "rect", "min": [0.5, 0.5], "max": [0.2, 0.9], "color": [1, 1, 1]})"), "above and right"},
        {sprite(R"({"shape": "ring", "center": [0.5, 0.5], "radius": 0.3, "width": 0.1, "from": 90, "to": 10, "color": [1, 1, 1]})"),
         "\"to\" must be greater"},
        {sprite(""), "needs \"shapes\""},
        {sprite(ok, R"(, "border": 0.7)"), "\"border\""},
        {R"({"sprites": [{"name": "icon", "size": 4, "shapes": [)" + ok + "]}]}", "\"size\""},
        {R"({"sprites": [{"name": "a", "size": 16, "shapes": [)" + ok + R"(]}, {"name": "a", "size": 16, "shapes": [)" + ok +
             "]}]}",
         "sprite 'a': the name is used twice"},
    };
    for (const Case& c : cases) {
        SpriteCatalogue out;
        std::string error;
        // Every document is well-formed JSON, so parsing succeeds and the refusal comes from the
        // catalogue's own checks. An empty list of shapes is refused just like a missing one.
        EXPECT_FALSE(SpriteCatalogue::Read(Json::parse(c.doc), out, &error)) << c.doc;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error << "\nfor: " << c.doc;
    }
}

TEST(SpriteCatalogueTest, AtlasHoldsEverySpriteApartAndAsPainted) {
    auto catalogue = Shipped();
    ASSERT_TRUE(catalogue);
    SpriteAtlas atlas = BuildSpriteAtlas(*catalogue);
    ASSERT_EQ(atlas.entries.size(), catalogue->Sprites().size());
    for (size_t i = 0; i < atlas.entries.size(); ++i) {
        const auto& a = atlas.entries[i];
        EXPECT_LE(a.x + a.size, atlas.image.width);
        EXPECT_LE(a.y + a.size, atlas.image.height);
        // Comparing with the earlier entries only is enough to meet each pair once.
        for (size_t j = 0; j < i; ++j) {
            const auto& b = atlas.entries[j];
            // Two squares are apart if one ends before the other begins on either axis. Touching
            // is allowed: one at x = 0 of size 64 and one at x = 64 pass.
            bool apart = a.x + a.size <= b.x || b.x + b.size <= a.x || a.y + a.size <= b.y || b.y + b.size <= a.y;
            EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
        }
    }
    const SpriteAtlas::Entry* star = atlas.Find("star");
    ASSERT_TRUE(star);
    RgbaImage painted = RasterizeSprite(*catalogue->Find("star"));
    // The same offset is used in both images, which works because the atlas holds the sprite at
    // its own size, unscaled.
    int mid = star->size / 2;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(atlas.image.At(star->x + mid, star->y + mid)[k], painted.At(mid, mid)[k]);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Every sprite name written in an authored file ("_sprite", or a field named "...Sprite")
// is one the catalogue draws: a misspelt name would show as a blank rectangle.
void CollectSpriteNames(const Json& j, const std::string& file, std::vector<std::pair<std::string, std::string>>& out) {
    // Walks the whole document depth first. Plain values match neither branch and end the descent.
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            // The suffix test is case-sensitive, so "_sprite" needs its own comparison. For
            // "iconSprite", 10 letters long, the compare starts at 4 and sees "Sprite". The length
            // check keeps the start from going below zero and leaves out a key that is just
            // "Sprite".
            bool named = key == "_sprite" || (key.size() > 6 && key.compare(key.size() - 6, 6, "Sprite") == 0);
            // An empty name means no sprite was chosen, so there is nothing to look up.
            if (named && value.is_string() && !value.get<std::string>().empty()) out.emplace_back(file, value.get<std::string>());
            CollectSpriteNames(value, file, out);
        }
    } else if (j.is_array()) {
        for (const Json& v : j) CollectSpriteNames(v, file, out);
    }
}

TEST(SpriteCatalogueTest, AuthoredFilesNameOnlySpritesTheCatalogueHas) {
    auto catalogue = Shipped();
    ASSERT_TRUE(catalogue);
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TOVI_DEFAULT_ASSETS_DIR)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        // The last argument turns exceptions off: a file that does not parse gives a discarded
        // value and is passed over, rather than ending the test.
        Json doc = Json::parse(in, nullptr, false);
        if (!doc.is_discarded()) CollectSpriteNames(doc, entry.path().string(), names);
    }
    // Names are checked after the walk, with the file kept beside each one, so a single run
    // reports every wrong name and where it is written.
    for (const auto& [file, name] : names) EXPECT_TRUE(catalogue->Find(name)) << file << " names sprite '" << name << "'";
}

}  // namespace
}  // namespace engine
