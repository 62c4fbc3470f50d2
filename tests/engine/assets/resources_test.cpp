/*
 * Tests the loading of typed JSON assets by path and the reading of project settings. Loads go
 * from a check of the path through the cache and the asset's declared type to the reader
 * registered for that type, and a failure at each of these steps should give null, an error and a
 * log line naming the path. Two small types registered by the fixture stand for real asset types,
 * and temporary files let a test change an asset behind the cache's back. The settings tests call
 * the reader directly on JSON and need no files.
 */
#include "engine/assets/resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/project_settings.h"
#include "engine/core/log.h"
#include "temp_assets.h"

namespace engine {
namespace {

using ::testing::HasSubstr;

TEST(ResourcePath, OnlyPlainRelativeNamesAreAccepted) {
    struct Case {
        const char* path;
        bool valid;
    } cases[] = {
        {"GameResources/Canvas/CanvasBoth", true},
        {"GameResources/My Panel/View-2.v1", true},
        {"a", true},
        {"..x/y", true},  // a name that starts with dots is still a name
        {"", false},
        {"/etc/passwd", false},
        {"../x", false},
        {"a/../../x", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"..", false},
        {"a\\b", false},
        {"C:/x", false},
        {"a/b\n", false},
        {"~/x", false},
    };
    // The path is printed in quotes so that the empty one and the one ending in a line break can
    // be recognised in a failure.
    for (const Case& c : cases) EXPECT_EQ(Resources::IsValidPath(c.path), c.valid) << '"' << c.path << '"';
    // A single "a" is accepted above, so it is the length alone that gets this one refused.
    EXPECT_FALSE(Resources::IsValidPath(std::string(600, 'a')));
}

struct Recipe {
    int servings = 0;
};
bool ReadRecipe(const Json& json, Recipe& out, std::string* error) {
    // The presence test must come first: operator[] on a const JSON object requires that the key
    // exists.
    if (!json.contains("servings") || !json["servings"].is_number_integer()) {
        *error = "'servings' must be an integer";
        return false;
    }
    out.servings = json["servings"].get<int>();
    return true;
}
// Its reader accepts any JSON, so loading a Recipe as an Other can fail only on the type, never on
// the content.
struct Other {};
bool ReadOther(const Json&, Other&, std::string*) { return true; }

class DataAssetTest : public ::testing::Test {
protected:
    DataAssetTest() {
        // The readers have to be registered before a test loads anything, since the type named in
        // an asset is what leads to its reader.
        TypeRegistry::RegisterData<Recipe>("Recipe", &ReadRecipe);
        TypeRegistry::RegisterData<Other>("Other", &ReadOther);
        Log::SetQuiet(true);
        Log::StartCapture();
    }
    ~DataAssetTest() override {
        Log::StopCapture();
        Log::SetQuiet(false);
    }
    test::TempAssets assets;
};

TEST_F(DataAssetTest, ALoadedAssetIsReadOnceAndShared) {
    assets.Write("Data/Soup", R"({"type": "Recipe", "servings": 4})");
    auto first = Resources::Load<Recipe>("Data/Soup");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->servings, 4);
    assets.Write("Data/Soup", R"({"type": "Recipe", "servings": 9})");
    // The file now says 9, yet the same pointer comes back: the cache does not look at the file
    // again.
    EXPECT_EQ(Resources::Load<Recipe>("Data/Soup"), first);

    Resources::ClearCache();  // a cleared cache reads the file again
    EXPECT_EQ(Resources::Load<Recipe>("Data/Soup")->servings, 9);

    // Forgetting one resource reads that one again and keeps the others.
    assets.Write("Data/Stew", R"({"type": "Recipe", "servings": 2})");
    auto stew = Resources::Load<Recipe>("Data/Stew");
    assets.Write("Data/Soup", R"({"type": "Recipe", "servings": 1})");
    assets.Write("Data/Stew", R"({"type": "Recipe", "servings": 3})");
    // Both files have changed by now, but only Soup is forgotten. Soup therefore gives the new 1,
    // while Stew remains the very object loaded before, with its 2.
    Resources::Forget("Data/Soup");
    EXPECT_EQ(Resources::Load<Recipe>("Data/Soup")->servings, 1);
    EXPECT_EQ(Resources::Load<Recipe>("Data/Stew"), stew);
}

TEST_F(DataAssetTest, BadAssetsAreReportedWithTheirPath) {
    assets.Write("Data/Soup", R"({"type": "Recipe", "servings": 4})");
    assets.Write("Data/Thin", R"({"type": "Recipe", "servings": "many"})");
    assets.Write("Data/Untyped", R"({"servings": 4})");
    struct Case {
        const char* path;
        // Wraps each load in a function that returns true when it gave null, because the type to
        // load differs between rows and cannot be stored in the table.
        std::function<bool(std::string*)> load;
        const char* expected;
    } cases[] = {
        {"Data/Thin", [](std::string* e) { return !Resources::Load<Recipe>("Data/Thin", e); }, "integer"},
        {"Data/Untyped", [](std::string* e) { return !Resources::Load<Recipe>("Data/Untyped", e); }, "type"},
        {"Data/Soup", [](std::string* e) { return !Resources::Load<Other>("Data/Soup", e); }, "type"},
        {"Data/None", [](std::string* e) { return !Resources::Load<Recipe>("Data/None", e); }, "not found"},
        {"../Data/Soup", [](std::string* e) { return !Resources::Load<Recipe>("../Data/Soup", e); }, "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        // Restarted for each case, so that the count below covers this one load and not the lines
        // of earlier rows.
        Log::StartCapture();
        EXPECT_TRUE(c.load(&error));
        EXPECT_THAT(error, HasSubstr(c.path));
        EXPECT_THAT(error, HasSubstr(c.expected));
        // One failure must give one line. The assertion also guards the access to the first line
        // after it.
        ASSERT_EQ(Log::Captured().size(), 1u);
        EXPECT_THAT(Log::Captured()[0], HasSubstr(c.path));
    }
    // A type mismatch does not spoil the asset for the type it is.
    EXPECT_NE(Resources::Load<Recipe>("Data/Soup"), nullptr);
}

TEST(ProjectSettingsRead, ReadsLayersTagsAndASymmetricCollisionTable) {
    Json json = Json::parse(R"({"type": "ProjectSettings",
        "layers": ["Default", "", "", "", "", "UI", "Hero", "Coin"],
        "tags": ["Player", "Obstacle"],
        "ignoreCollisions": [["Hero", "UI"], ["Coin", "Coin"]]})");
    ProjectSettings s;
    std::string error;
    ASSERT_TRUE(ProjectSettings::Read(json, s, &error)) << error;
    // A layer's number is its place in the list, and blank entries keep their places: four of them
    // follow Default, so UI is 5, Hero 6 and Coin 7.
    EXPECT_EQ(s.NameToLayer("Hero"), 6);
    // Blank entries are unnamed slots, not layers called "", so looking up an empty name finds
    // nothing.
    EXPECT_EQ(s.NameToLayer(""), -1);
    EXPECT_EQ(s.NameToLayer("Water"), -1);
    EXPECT_EQ(s.LayerToName(7), "Coin");
    // An index past the end of the list gives an empty name instead of failing.
    EXPECT_EQ(s.LayerToName(40), "");
    // Untagged is accepted although the asset does not list it.
    EXPECT_TRUE(s.HasTag("Untagged"));
    EXPECT_TRUE(s.HasTag("Obstacle"));
    // The asset names the pair once, as Hero and UI, and both orders must be ignored. A layer can
    // also be paired with itself, as Coin is.
    EXPECT_FALSE(s.LayersCollide(6, 5));
    EXPECT_FALSE(s.LayersCollide(5, 6));
    EXPECT_FALSE(s.LayersCollide(7, 7));
    EXPECT_TRUE(s.LayersCollide(6, 7));
    EXPECT_TRUE(s.LayersCollide(0, 0));
    // One bit per layer number: 64 for Hero and 128 for Coin, 192 together.
    EXPECT_EQ(s.GetMask({"Hero", "Coin"}).value, (1u << 6) | (1u << 7));
    EXPECT_TRUE(s.pauseOnFocusLoss) << "on unless the asset says otherwise";
    ProjectSettings quiet;
    ASSERT_TRUE(ProjectSettings::Read(Json::parse(R"({"layers": ["Default"], "pauseOnFocusLoss": false})"), quiet, &error));
    EXPECT_FALSE(quiet.pauseOnFocusLoss);
}

TEST(ProjectSettingsRead, RejectsMalformedSettings) {
    const char* cases[] = {
        R"({"type": "ProjectSettings"})",
        R"({"layers": [1]})",
        R"({"layers": ["Default"], "tags": "Player"})",
        R"({"layers": ["Default"], "ignoreCollisions": [["Default", "Lava"]]})",
        R"({"layers": ["Default"], "ignoreCollisions": [["Default"]]})",
        R"({"layers": ["Default"], "sortingLayers": []})",
        R"({"layers": ["Default"], "pauseOnFocusLoss": "yes"})",
    };
    // Each text has a single fault, from a missing layer list to an unknown layer name or member,
    // and each must leave a message as well as return false.
    for (const char* text : cases) {
        ProjectSettings s;
        std::string error;
        EXPECT_FALSE(ProjectSettings::Read(Json::parse(text), s, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    Json tooMany = {{"layers", Json::array()}};
    // Makes 33 names, L0 to L32, one more than a 32-bit mask has bits for.
    for (int i = 0; i < 33; ++i) tooMany["layers"].push_back("L" + std::to_string(i));
    ProjectSettings s;
    // No error string is passed here, so a refusal must also work when the caller does not want
    // the message.
    EXPECT_FALSE(ProjectSettings::Read(tooMany, s, nullptr));
}

}  // namespace
}  // namespace engine
