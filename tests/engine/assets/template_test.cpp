// Template instantiation: building object trees from authored files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/field_codec.h"
#include "engine/assets/project_settings.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "temp_assets.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Lifecycle log shared by the components below, one "Object.Method" entry for each call, so a test
// can check the order across several objects. It is global because components are made by the
// registry and get no pointer to the test. The fixture's constructor empties it, and a test that
// cares only about later calls clears it again itself.
std::vector<std::string> g_steps;

// A component with a field of every kind a template can set.
class Lamp : public Component {
public:
    int _power = 0;
    float _range = 0;
    bool _on = false;
    std::string _label;
    Vec3 _offset;
    Color _tint;
    Quat _turn;
    LayerMask _mask;
    Handle<SceneObject> _target;
    Handle<Lamp> _twin;
    Handle<Transform> _anchor;
    std::vector<Handle<SceneObject>> _chain;
    std::vector<int> _levels;
    // Left out of Reflect, so no template can set it. It records what OnCreate saw, which cannot
    // be read off the finished tree.
    bool targetBoundAtAwake = false;

    // Ties each JSON key to its member. A key that is not listed here fails the whole build, as
    // "_watts" does in the UnknownField case, so a new member needs its own entry before a
    // template can set it.
    static void Reflect(FieldList<Lamp>& f) {
        f.Field("_power", &Lamp::_power)
            .Field("_range", &Lamp::_range)
            .Field("_on", &Lamp::_on)
            .Field("_label", &Lamp::_label)
            .Field("_offset", &Lamp::_offset)
            .Field("_tint", &Lamp::_tint)
            .Field("_turn", &Lamp::_turn)
            .Field("_mask", &Lamp::_mask)
            .Field("_target", &Lamp::_target)
            .Field("_twin", &Lamp::_twin)
            .Field("_anchor", &Lamp::_anchor)
            .Field("_chain", &Lamp::_chain)
            .Field("_levels", &Lamp::_levels);
    }
    // Samples the handle at the moment of waking. Once Instantiate has returned, a reference bound
    // before waking and one bound after it would look the same.
    void OnCreate() override {
        targetBoundAtAwake = static_cast<bool>(_target);
        g_steps.push_back(GetSceneObject().Name() + ".OnCreate");
    }
    // Logged apart from OnCreate, so a component that wakes while disabled shows up as an OnCreate
    // with no OnEnable after it.
    void OnEnable() override { g_steps.push_back(GetSceneObject().Name() + ".OnEnable"); }
};

// Instantiates another template under itself when it wakes, as pick-ups and panels do: a
// build that begins while the outer one is finishing.
class Spawner : public Component {
public:
    // Resource path of the template to build on waking. Empty means build nothing, which is also
    // what ends the chain: the spawner in Test/Inner leaves it out.
    std::string _spawn;
    Handle<SceneObject> _mark;
    // Null both when nothing was asked for and when the inner build failed; the tests tell the two
    // apart by the log.
    SceneObject* spawned = nullptr;

    static void Reflect(FieldList<Spawner>& f) { f.Field("_spawn", &Spawner::_spawn).Field("_mark", &Spawner::_mark); }
    void OnCreate() override {
        // No error string is passed, so a failed inner build shows only as a null result and a
        // logged line. Passing the spawner's own transform as the parent puts the new tree under
        // an object whose build has not returned yet.
        if (!_spawn.empty()) spawned = Resources::Instantiate(GetScene(), _spawn, &GetTransform());
    }
};

// Gives each test its own assets folder, scene, settings and log capture. Settings, resource root,
// log and g_steps are global to the process, so whatever is changed here has to be put back before
// the next test.
class TemplateTest : public ::testing::Test {
protected:
    // The members exist before this body runs, so the resource root already points at the
    // temporary folder. GoogleTest makes a new fixture for each test, so the same type names are
    // registered again every time.
    TemplateTest() {
        RegisterEngineTypes();
        TypeRegistry::RegisterComponent<Lamp>("Lamp");
        TypeRegistry::RegisterComponent<Spawner>("Spawner");
        // Kept before anything is changed, since the destructor restores from this copy. The edits
        // go into a second copy that is then made current as a whole.
        _savedSettings = ProjectSettings::Current();
        ProjectSettings settings = _savedSettings;
        // The slot number is the layer's value: an object on "Obstacle" reports layer 8, and a
        // mask naming it has bit 8 set, which is 256.
        settings.layers[8] = "Obstacle";
        settings.tags.push_back("Coin");
        ProjectSettings::SetCurrent(settings);
        g_steps.clear();
        Log::SetQuiet(true);
        Log::StartCapture();
    }
    // Runs before the members are destroyed, so the scene and the temporary folder go away after
    // the log and the settings are back to normal.
    ~TemplateTest() override {
        Log::StopCapture();
        Log::SetQuiet(false);
        ProjectSettings::SetCurrent(_savedSettings);
    }

    // Clears the message first, so text left by an earlier call in the same test cannot satisfy a
    // later check on the error.
    SceneObject* Instantiate(const std::string& path, Transform* parent = nullptr) {
        error.clear();
        return Resources::Instantiate(scene, path, parent, &error);
    }

    // Declared before the scene and so destroyed after it: the folder and the resource root
    // outlive every object built from them.
    test::TempAssets assets;
    Scene scene;
    std::string error;

private:
    ProjectSettings _savedSettings;
};

// One template sets nearly every kind of plain value, and its children cover the three ways of
// waking: normal, on an inactive object, and as a disabled component.
TEST_F(TemplateTest, BuildsTheTreeWithItsValuesAndAwakensParentsFirst) {
    assets.Write("Test/Post", R"({
        "type": "Template", "name": "Post", "tag": "Coin", "layer": "Obstacle",
        "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
        "components": [{"type": "Lamp", "_power": 3, "_range": 2.5, "_on": true, "_label": "hi",
                        "_offset": [1, 0, -1], "_tint": [0.5, 0.25, 1], "_turn": [0, 0, 90],
                        "_levels": [4, 5, 6]}],
        "children": [
            {"name": "Arm", "position": [0, 1, 0],
             "children": [{"name": "Hand", "components": [{"type": "Lamp"}]}]},
            {"name": "Off", "active": false, "components": [{"type": "Lamp"}]},
            {"name": "Dim", "components": [{"type": "Lamp", "enabled": false}]}
        ]})");

    SceneObject* post = Instantiate("Test/Post");
    ASSERT_NE(post, nullptr) << error;
    // Post, Arm, Hand, Off and Dim: inactive objects count as well.
    EXPECT_EQ(scene.ObjectCount(), 5u);
    EXPECT_EQ(post->Tag(), "Coin");
    EXPECT_EQ(post->Layer(), 8);
    Transform& t = post->GetTransform();
    EXPECT_EQ(t.LocalPosition(), Vec3(1, 2, 3));
    // Rotations are authored as Euler angles and stored as quaternions, so they are compared by
    // the angle between them with a small tolerance, not for equality.
    EXPECT_LT(Angle(t.LocalRotation(), Quat::Euler({0, 90, 0})), 0.01f);
    EXPECT_EQ(t.LocalScale(), Vec3(2, 2, 2));

    auto* lamp = post->GetComponent<Lamp>();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->TypeName(), "Lamp");
    EXPECT_EQ(lamp->_power, 3);
    EXPECT_FLOAT_EQ(lamp->_range, 2.5f);
    EXPECT_TRUE(lamp->_on);
    EXPECT_EQ(lamp->_label, "hi");
    EXPECT_EQ(lamp->_offset, Vec3(1, 0, -1));
    // The template gives three numbers, so the alpha comes out as 1.
    EXPECT_EQ(lamp->_tint, (Color{0.5f, 0.25f, 1, 1}));
    EXPECT_LT(Angle(lamp->_turn, Quat::Euler({0, 0, 90})), 0.01f);
    EXPECT_THAT(lamp->_levels, ElementsAre(4, 5, 6));

    SceneObject* hand = scene.FindPath("Post/Arm/Hand");
    ASSERT_NE(hand, nullptr);
    // Neither the tag nor the layer of Post passes down: Hand names no tag and gets the default
    // one.
    EXPECT_EQ(hand->Tag(), "Untagged");
    EXPECT_FALSE(scene.FindPath("Post/Off")->ActiveSelf());
    EXPECT_FALSE(scene.FindPath("Post/Dim")->GetComponent<Lamp>()->Enabled());
    // The inactive child waits for its first activation; the disabled one wakes but is not enabled.
    EXPECT_THAT(g_steps, ElementsAre("Post.OnCreate", "Post.OnEnable", "Hand.OnCreate", "Hand.OnEnable", "Dim.OnCreate"));

    // Emptied so that the next check sees only what the activation causes. Off has had no OnCreate
    // so far, so switching it on must run OnCreate first and OnEnable after it.
    g_steps.clear();
    scene.FindPath("Post/Off")->SetActive(true);
    EXPECT_THAT(g_steps, ElementsAre("Off.OnCreate", "Off.OnEnable"));
}

// Reference paths start at the template's root, which itself is the empty path. "#1" picks the
// second component of the type, counting from zero, and null leaves the handle empty. The root's
// Lamp names objects that stand later in the file, so binding has to wait until the whole tree
// exists.
TEST_F(TemplateTest, ReferencesNamePathsInsideTheTemplateAndMayPointForward) {
    assets.Write("Test/Rig", R"({
        "type": "Template", "name": "Rig",
        "components": [{"type": "Lamp", "_target": "Arm/Hand", "_twin": "Arm/Hand#1",
                        "_anchor": "Arm", "_chain": ["", "Arm", "Arm/Hand", null],
                        "_mask": ["Default", "Obstacle"]}],
        "children": [{"name": "Arm", "children": [
            {"name": "Hand", "components": [{"type": "Lamp", "_label": "first", "_target": ""},
                                            {"type": "Lamp", "_label": "second", "_mask": 6}]}]}]})");

    SceneObject* rig = Instantiate("Test/Rig");
    ASSERT_NE(rig, nullptr) << error;
    // Hand really sits at Rig/Arm/Hand. The scene's lookup finds it with Arm left out, whereas the
    // references in the template spell out each step.
    SceneObject* hand = scene.FindPath("Rig/Hand");
    auto* lamp = rig->GetComponent<Lamp>();
    EXPECT_EQ(lamp->_target.Get(), hand);
    EXPECT_TRUE(lamp->targetBoundAtAwake) << "references are bound before anything wakes";
    // Asserted, not just expected, because the next line goes through the handle.
    ASSERT_TRUE(lamp->_twin);
    EXPECT_EQ(lamp->_twin->_label, "second");
    EXPECT_EQ(lamp->_anchor.Get(), &scene.FindPath("Rig/Arm")->GetTransform());
    ASSERT_EQ(lamp->_chain.size(), 4u);
    EXPECT_EQ(lamp->_chain[0].Get(), rig);
    EXPECT_EQ(lamp->_chain[1].Get(), scene.FindPath("Rig/Arm"));
    EXPECT_EQ(lamp->_chain[2].Get(), hand);
    EXPECT_FALSE(lamp->_chain[3]);
    // A list of names sets one bit for each layer: Default is 0 and Obstacle is 8, so the mask is
    // 1 + 256 = 257.
    EXPECT_EQ(lamp->_mask.value, (1u << 0) | (1u << 8));
    EXPECT_EQ(hand->GetComponent<Lamp>()->_target.Get(), rig);
    // A plain number is taken as the bits themselves: 6 is layers 1 and 2, not layer number 6.
    EXPECT_EQ(lamp->_twin->_mask.value, 6u);
}

// An instance's name, position and active flag replace those of the nested template, while its
// components and children are added to the ones already there.
TEST_F(TemplateTest, NestedTemplatesTakeOverridesAndKeepTheirOwnReferences) {
    assets.Write("Test/Bulb", R"({
        "type": "Template", "name": "Bulb", "position": [0, 0, 1],
        "components": [{"type": "Lamp", "_label": "bulb", "_target": "Glass"}],
        "children": [{"name": "Glass"}]})");
    // Left overrides the position and adds a Lamp and a child. Right changes only its name and
    // active flag, so it shows what is kept when nothing is overridden.
    assets.Write("Test/Fixture", R"({
        "type": "Template", "name": "Fixture",
        "children": [
            {"template": "Test/Bulb", "name": "Left", "position": [-1, 0, 0],
             "components": [{"type": "Lamp", "_label": "extra", "_target": "Lid"}],
             "children": [{"name": "Cap"}]},
            {"template": "Test/Bulb", "name": "Right", "active": false},
            {"name": "Lid"}]})");

    SceneObject* fixture = Instantiate("Test/Fixture");
    ASSERT_NE(fixture, nullptr) << error;
    SceneObject* left = scene.FindPath("Fixture/Left");
    SceneObject* right = scene.FindPath("Fixture/Right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->GetTransform().LocalPosition(), Vec3(-1, 0, 0));
    // Right gives no position, so the bulb's own [0, 0, 1] stands.
    EXPECT_EQ(right->GetTransform().LocalPosition(), Vec3(0, 0, 1));
    EXPECT_FALSE(right->ActiveSelf());
    EXPECT_NE(scene.FindPath("Left/Cap"), nullptr);

    std::vector<Lamp*> lamps;
    left->GetComponents(lamps);
    // The nested template's own component comes first and the one added by the instance second;
    // the checks below rely on that order.
    ASSERT_EQ(lamps.size(), 2u);
    EXPECT_EQ(lamps[0]->_label, "bulb");
    // A path is resolved from the root of the file it is written in. Both Lamps sit on Left, yet
    // "Glass" is looked up under Left and "Lid" under Fixture.
    EXPECT_EQ(lamps[0]->_target.Get(), scene.FindPath("Left/Glass"));  // from the bulb's own root
    EXPECT_EQ(lamps[1]->_target.Get(), scene.FindPath("Fixture/Lid"));  // from the fixture's root
    EXPECT_EQ(right->GetComponent<Lamp>()->_target.Get(), scene.FindPath("Right/Glass"));
    // The two pairs are the two Lamps on Left: each is created and enabled before the next one
    // starts. Right is inactive, so its Lamp adds nothing.
    EXPECT_THAT(g_steps, ElementsAre("Left.OnCreate", "Left.OnEnable", "Left.OnCreate", "Left.OnEnable"));

    // A second instance is a separate tree with its own references.
    SceneObject* again = Instantiate("Test/Fixture", &fixture->GetTransform());
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->GetTransform().Parent(), &fixture->GetTransform());
    // The second tree hangs under the first, hence the doubled name in the path. A reference
    // shared between instances would point at the Glass of the first tree and fail here.
    Lamp* againLamp = scene.FindPath("Fixture/Fixture/Left")->GetComponent<Lamp>();
    EXPECT_EQ(againLamp->_target.Get(), scene.FindPath("Fixture/Fixture/Left/Glass"));
}

// A template instantiated from a component's OnCreate, while the outer build finishes, is a
// build of its own: its references bind in its own tree, and when it fails the outer tree
// stands and the error names the inner object, component and field.
TEST_F(TemplateTest, ABuildBegunWhileAnotherFinishesKeepsToItsOwnTree) {
    assets.Write("Test/Inner", R"({"type": "Template", "name": "Inner",
        "components": [{"type": "Spawner", "_mark": "Tip"}], "children": [{"name": "Tip"}]})");
    // The file reads well and its component type is known, so the fault shows only when the
    // reference is resolved. By then there may be objects to take down again.
    assets.Write("Test/Broken", R"({"type": "Template", "name": "Broken",
        "components": [{"type": "Spawner", "_mark": "Nowhere"}]})");
    // Every tree here has names of its own to bind, and both Outer and Inner contain a Tip. If an
    // inner build disturbed the outer one's references, or the reverse, a mark would land on the
    // wrong Tip or stay empty.
    assets.Write("Test/Outer", R"({"type": "Template", "name": "Outer",
        "components": [{"type": "Spawner", "_spawn": "Test/Inner", "_mark": "Base/Top"}],
        "children": [{"name": "Base", "children": [{"name": "Top"}]},
                     {"name": "Side", "components": [{"type": "Spawner", "_spawn": "Test/Broken", "_mark": "Side/Tip"}],
                      "children": [{"name": "Tip"}]}]})");
    Log::StartCapture();

    SceneObject* outer = Instantiate("Test/Outer");

    ASSERT_NE(outer, nullptr) << error;
    auto* spawner = outer->GetComponent<Spawner>();
    EXPECT_EQ(spawner->_mark.Get(), scene.FindPath("Outer/Base/Top"));
    ASSERT_NE(spawner->spawned, nullptr);
    EXPECT_EQ(spawner->spawned->GetTransform().Parent(), &outer->GetTransform());
    EXPECT_EQ(spawner->spawned->GetComponent<Spawner>()->_mark.Get(), scene.FindPath("Outer/Inner/Tip"));
    auto* side = scene.FindPath("Outer/Side")->GetComponent<Spawner>();
    // Side asked for Test/Broken, so null here means the inner build failed, while its own mark
    // still binds in the outer tree.
    EXPECT_EQ(side->spawned, nullptr);
    EXPECT_EQ(side->_mark.Get(), scene.FindPath("Outer/Side/Tip"));
    // One line for one failed build: the outer build succeeds and adds no complaint of its own.
    ASSERT_EQ(Log::Captured().size(), 1u);
    EXPECT_THAT(Log::Captured()[0], HasSubstr("object 'Broken' component 'Spawner' field '_mark': reference 'Nowhere'"));
    EXPECT_EQ(scene.ObjectCount(), 7u);  // Outer, Base, Top, Side, Tip, Inner and its Tip: not Broken
}

// Preloading reads a template and the templates nested anywhere in it, so a later build reads
// no file; a template that cannot be read is only answered false, its fault left to the build.
TEST_F(TemplateTest, PreloadingReadsEveryNestedTemplateAndLeavesFaultsToTheBuild) {
    assets.Write("Test/PreInner", R"({"type": "Template", "name": "PreInner"})");
    assets.Write("Test/PreOuter", R"({"type": "Template", "name": "PreOuter",
        "children": [{"name": "Arm", "children": [{"template": "Test/PreInner"}]}]})");
    // This file is readable itself; only the template nested in it is missing. Preloading must
    // therefore look below the top file to answer false.
    assets.Write("Test/PreLost", R"({"type": "Template", "name": "PreLost",
        "children": [{"template": "Test/PreMissing"}]})");

    EXPECT_TRUE(Resources::PreloadTemplate("Test/PreOuter"));
    EXPECT_FALSE(Resources::PreloadTemplate("Test/PreLost"));
    EXPECT_FALSE(Resources::PreloadTemplate("Test/PreNowhere"));
    EXPECT_TRUE(Log::Captured().empty());

    // With the files gone, a build can succeed only from what preloading kept in memory.
    std::filesystem::remove_all(assets.Root() / "Test");
    ASSERT_NE(Instantiate("Test/PreOuter"), nullptr) << error;
    EXPECT_NE(scene.FindPath("PreOuter/Arm/PreInner"), nullptr);
    EXPECT_EQ(Instantiate("Test/PreLost"), nullptr);
    // The message names the nested template. PreLost's own file is deleted too, so had it not been
    // kept, the failure would be about PreLost instead.
    EXPECT_THAT(error, HasSubstr("Test/PreMissing"));
}

// One faulty input and the message it must give. The files are written first, then one path is
// instantiated.
struct AuthoringError {
    // Becomes part of the GoogleTest name, so it must be unique in the list and made of letters
    // and digits only.
    const char* name;
    // Pairs of resource path and JSON text. Empty for the cases where no file is needed, such as a
    // missing one or a bad path.
    std::vector<std::pair<std::string, std::string>> files;
    // The path asked for, which need not be the file at fault: the last case builds Test/T while
    // the bad value sits in Test/Bad. The error has to name this path either way.
    std::string instantiate;
    std::string expected;  // part of the error besides the resource's name
};

class TemplateAuthoringError : public TemplateTest, public ::testing::WithParamInterface<AuthoringError> {};

// A failed build must leave no trace: a null result, one logged error, no new object and no
// lifecycle call.
TEST_P(TemplateAuthoringError, LogsTheResourceAndBuildsNothing) {
    const AuthoringError& c = GetParam();
    for (const auto& [path, text] : c.files) assets.Write(path, text);
    // Gives the failing tree a parent that was there before, so the checks can tell removing the
    // new objects from emptying the scene, and can see a child left attached.
    SceneObject* before = scene.CreateObject("Before");
    Log::StartCapture();

    SceneObject* built = Instantiate(c.instantiate, &before->GetTransform());

    EXPECT_EQ(built, nullptr);
    EXPECT_THAT(error, HasSubstr(c.instantiate));
    EXPECT_THAT(error, HasSubstr(c.expected));
    const std::vector<std::string>& logged = Log::Captured();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], HasSubstr("ERROR"));
    EXPECT_THAT(logged[0], HasSubstr(c.instantiate));
    // Only Before is left, including in the cases where good subtrees come ahead of the fault.
    EXPECT_EQ(scene.ObjectCount(), 1u);
    EXPECT_EQ(before->GetTransform().ChildCount(), 0);
    EXPECT_THAT(g_steps, IsEmpty()) << "nothing may wake in a tree that is not built";
}

// A valid template with a Lamp on both of its objects. If waking happened piece by piece instead
// of after the whole build, these would write to g_steps before the later fault is found.
const char* GOOD_CHILD = R"({"type": "Template", "name": "Good", "components": [{"type": "Lamp"}],
                             "children": [{"name": "Inner", "components": [{"type": "Lamp"}]}]})";

// Each case runs with its own folder, so many can reuse the path Test/T. The number cases sit just
// past a limit: 4294967296 is 2^32 and would wrap to 0 in 32 bits, -2147483649 is one below the
// smallest 32-bit int, and 1e39 fits a double but not a float, whose largest value is about
// 3.4e38. The function at the end turns the name of each case into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateAuthoringError,
    ::testing::Values(
        AuthoringError{"MissingFile", {}, "Test/Nowhere", "not found"},
        AuthoringError{"BadJson", {{"Test/Broken", R"({"type": "Template", "name": )"}}, "Test/Broken",
                       "not valid JSON"},
        AuthoringError{"NotATemplate", {{"Test/Data", R"({"type": "ProjectSettings", "layers": []})"}},
                       "Test/Data", "not a template"},
        AuthoringError{"UnknownComponentType",
                       {{"Test/T", R"({"type": "Template", "name": "T", "components": [{"type": "Nope"}]})"}},
                       "Test/T", "unknown component type 'Nope'"},
        AuthoringError{"UnknownField",
                       {{"Test/T", R"({"type": "Template", "name": "T",
                                       "components": [{"type": "Lamp", "_watts": 3}]})"}},
                       "Test/T", "field '_watts'"},
        AuthoringError{"BadValue",
                       {{"Test/T", R"({"type": "Template", "name": "T",
                                       "components": [{"type": "Lamp", "_power": "high"}]})"}},
                       "Test/T", "expected an integer"},
        AuthoringError{"BadVector",
                       {{"Test/T", R"({"type": "Template", "name": "T", "position": [1, 2]})"}}, "Test/T",
                       "3 numbers"},
        // Numbers the field cannot hold are refused, not wrapped or turned into infinity.
        AuthoringError{"NumberBeyondADouble",
                       {{"Test/T", R"({"type": "Template", "name": "T", "position": [1e999, 0, 0]})"}},
                       "Test/T", "not valid JSON"},
        AuthoringError{"VectorBeyondAFloat",
                       {{"Test/T", R"({"type": "Template", "name": "T", "position": [0, 1e39, 0]})"}},
                       "Test/T", "does not fit in a float"},
        AuthoringError{"FloatFieldBeyondAFloat",
                       {{"Test/T", R"({"type": "Template", "name": "T",
                                       "components": [{"type": "Lamp", "_range": -1e39}]})"}},
                       "Test/T", "does not fit in a float"},
        AuthoringError{"IntegerBeyondTheField",
                       {{"Test/T", R"({"type": "Template", "name": "T",
                                       "components": [{"type": "Lamp", "_power": 4294967296}]})"}},
                       "Test/T", "out of range"},
        AuthoringError{"ListElementBeyondTheField",
                       {{"Test/T", R"({"type": "Template", "name": "T",
                                       "components": [{"type": "Lamp", "_levels": [1, -2147483649]}]})"}},
                       "Test/T", "out of range"},
        AuthoringError{"NegativeLayerMask",
                       {{"Test/T", R"({"type": "Template", "name": "T",
                                       "components": [{"type": "Lamp", "_mask": -1}]})"}},
                       "Test/T", "not 32 bits"},
        AuthoringError{"UnknownMember", {{"Test/T", R"({"type": "Template", "name": "T", "colour": 1})"}},
                       "Test/T", "colour"},
        AuthoringError{"UnknownTag", {{"Test/T", R"({"type": "Template", "name": "T", "tag": "Gem"})"}},
                       "Test/T", "Gem"},
        AuthoringError{"UnknownLayer",
                       {{"Test/T", R"({"type": "Template", "name": "T", "components": [
                                       {"type": "Lamp", "_mask": ["Default", "Lava"]}]})"}},
                       "Test/T", "Lava"},
        AuthoringError{"MissingReference",
                       {{"Test/T", R"({"type": "Template", "name": "T", "components": [
                                       {"type": "Lamp", "_target": "Arm/Nope"}], "children": [{"name": "Arm"}]})"}},
                       "Test/T", "Arm/Nope"},
        AuthoringError{"MissingComponentOfReference",
                       {{"Test/T", R"({"type": "Template", "name": "T", "components": [
                                       {"type": "Lamp", "_twin": "#1"}]})"}},
                       "Test/T", "no such component"},
        AuthoringError{"SelfContaining",
                       {{"Test/Loop", R"({"type": "Template", "name": "Loop",
                                          "children": [{"template": "Test/Loop"}]})"}},
                       "Test/Loop", "contains itself"},
        AuthoringError{"MutuallyContaining",
                       {{"Test/A", R"({"type": "Template", "name": "A", "children": [{"template": "Test/B"}]})"},
                        {"Test/B", R"({"type": "Template", "name": "B", "children": [{"template": "Test/A"}]})"}},
                       "Test/A", "contains itself"},
        AuthoringError{"NestedBadPath",
                       {{"Test/T", R"({"type": "Template", "name": "T", "children": [{"template": "../x"}]})"}},
                       "Test/T", "bad resource path '../x'"},
        AuthoringError{"BadPath", {}, "../x", "bad resource path"},
        // The failing piece comes after whole good subtrees and a good nested instance.
        AuthoringError{"LateErrorInANestedInstance",
                       {{"Test/Good", GOOD_CHILD},
                        {"Test/Bad", R"({"type": "Template", "name": "Bad", "children": [
                                         {"name": "Fine", "components": [{"type": "Lamp"}]},
                                         {"name": "Worse", "components": [{"type": "Lamp", "_on": 1}]}]})"},
                        {"Test/T", R"({"type": "Template", "name": "T", "components": [{"type": "Lamp"}],
                                       "children": [{"template": "Test/Good"}, {"template": "Test/Bad"}]})"}},
                       "Test/T", "expected true or false"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
