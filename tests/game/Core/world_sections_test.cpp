// The track: the first two sections, the rhythm of stand, goal and moving-obstacle sections,
// moving obstacles, the sections asset, and what the shipped sections hold.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/core/random.h"
#include "game/Core/moving_obstacles.h"
#include "game/Core/section_data.h"
#include "hero_fixture.h"

using namespace ToviRunner::Core;
using ToviRunner::Data::SectionsData;

class WorldSections : public HeroFixture {
protected:
    // Follows runner, world and view without null checks, so the tests enter play before they call
    // it.
    WorldView& World() const { return *Runner()->World()->View(); }
    // The sections laid so far, in order, by their kind's letter.
    std::string Rhythm() const {
        std::string out;
        for (engine::Transform* t : World().GetTransform().Children()) {
            // A destroyed section stays among the children until the frame ends, so it is left out
            // here. Sections() does not filter, and the two can disagree within a frame.
            if (t->GetSceneObject().IsDestroyPending()) continue;
            out += t->GetSceneObject().Name()[0];
        }
        return out;
    }
    std::vector<engine::Transform*> Sections() const {
        std::vector<engine::Transform*> out;
        for (engine::Transform* t : World().GetTransform().Children()) out.push_back(t);
        return out;
    }
};

TEST_F(WorldSections, TheFirstRunOnADeviceOpensWithStandSectionsZeroAndOneLaterRunsAtRandom) {
    // A fixed seed makes the random openings below the same on each run, so the check for variety
    // cannot fail by chance.
    engine::Random::Seed(7);
    EnterPlay(false);
    // Entering play has stored the flag that tells later runs to open at random; the rest of the
    // test depends on it.
    EXPECT_EQ(store.GetInt("SectionStart"), 1);
    auto first = Sections();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->GetSceneObject().Name(), "Stand0");
    EXPECT_EQ(first[1]->GetSceneObject().Name(), "Stand1");
    EXPECT_EQ(first[0]->Position(), (engine::Vec3{-3.3f, 0, 0}));
    EXPECT_EQ(first[1]->Position(), (engine::Vec3{-3.3f, 0, 163}));
    EXPECT_EQ(first[0]->Parent(), &World().GetTransform());

    std::set<std::string> openings;
    for (int i = 0; i < 6; ++i) {
        Controller()->SwitchState(StateType::MenuState, nullptr);
        Frames(1);
        Controller()->SwitchState(StateType::PlayState, nullptr);
        auto later = Sections();
        ASSERT_EQ(later.size(), 2u);
        EXPECT_EQ(later[0]->GetSceneObject().Name()[0], 'S');
        EXPECT_EQ(later[1]->Position(), (engine::Vec3{-3.3f, 0, 163}));
        // The two names are joined into one key, so the set grows when either section differs.
        // More than one key after six runs shows that the opening is not fixed.
        openings.insert(later[0]->GetSceneObject().Name() + later[1]->GetSceneObject().Name());
    }
    EXPECT_GT(openings.size(), 1u) << "later runs open with random stand sections";
}

TEST_F(WorldSections, SectionsFollowTheRhythmAt163UnitsEach) {
    EnterPlay(false);
    EXPECT_EQ(World().CurrentMovingObstacles(), nullptr);
    World().StartMoving({0, 0, 0}, 17);  // before any moving section: nothing happens
    World().DestroyMoving();
    // Two opening sections plus 14 more give 16 letters: SSSSGM, then SSSGM twice. The first round
    // has four stands because the opening pair counts towards it.
    for (int i = 0; i < 14; ++i) Runner()->World()->OnCreateSection();
    EXPECT_EQ(Rhythm(), "SSSSGMSSSGMSSSGM");
    auto sections = Sections();
    // Positions come from the index, so a gap or overlap shows at once: the section with k = 15
    // must start at 163 * 15 = 2445.
    for (size_t k = 0; k < sections.size(); ++k)
        EXPECT_EQ(sections[k]->Position(), (engine::Vec3{-3.3f, 0, 163.0f * static_cast<float>(k)})) << k;
    ASSERT_NE(World().CurrentMovingObstacles(), nullptr);
    // The last letter is M, so the current moving obstacles must be those of the newest section,
    // not of an earlier M.
    EXPECT_EQ(&World().CurrentMovingObstacles()->GetTransform(), sections.back());
}

TEST_F(WorldSections, TheRunnerAsksForTheNextSectionAndTheLeftSectionGoes) {
    engine::Random::Seed(3);
    StartRun(false);
    // Run the opening section through: it is removed once the Hero is 20 units into the next.
    Hero().SetPosition({-0.05f, 0.04f, 150});
    Seconds(2.4);
    ASSERT_TRUE(Model().IsRun()) << "the first 13 units of Stand1 are clear";
    EXPECT_EQ(Model().SectionAmount(), 2);
    // The sections started at 0 and 163. Finding z 326 (2 * 163) at index 1 shows both halves of
    // the step: the one at 0 is gone and a new one was added at the end.
    auto sections = Sections();
    EXPECT_EQ(Rhythm(), "SS");
    EXPECT_EQ(sections[1]->Position().z, 326);
}

TEST_F(WorldSections, MovingObstaclesRunAtTheHeroSpeedAndOnlyThoseShortOfTheirExitGo) {
    BuildMainScene();
    auto doc = engine::Json::parse(R"({"type": "Template", "name": "Moves",
        "components": [{"type": "MovingObstacles", "_movings": ["A", "B"]}],
        "children": [
          {"name": "A", "position": [0, 0, 80], "components": [{"type": "Moving", "_exitCollider": "ExitA"}]},
          {"name": "B", "position": [3, 0, 100], "components": [{"type": "Moving", "_exitCollider": "ExitB"}]},
          {"name": "ExitA", "position": [0, 0, 60]},
          {"name": "ExitB", "position": [3, 0, 40]}]})");
    engine::SceneObject* root = engine::Resources::InstantiateDocument(*scene, doc, "Moves");
    ASSERT_NE(root, nullptr);
    auto* moves = root->GetComponent<MovingObstacles>();
    engine::Transform& a = scene->FindPath("Moves/A")->GetTransform();
    // B will be destroyed, so it is held by a handle that can be tested afterwards. A survives, so
    // a plain reference to its transform is enough.
    engine::Handle<engine::SceneObject> b(scene->FindPath("Moves/B"));
    moves->StartMove({5, 5, 50}, 17);  // A is 30 away: 30/17 s; B 50 away: 50/17 s
    // Stops 0.1 s before A is due, when it still has about 1.7 units to go. The next 0.15 s carry
    // the clock 0.05 s past arrival, and A must rest at 50 instead of running on.
    Seconds(30.0 / 17 - 0.1);
    EXPECT_GT(a.Position().z, 50.001f);
    Seconds(0.15);
    EXPECT_NEAR(a.Position().z, 50, 1e-4f);
    // The target has x 5, yet A keeps x 0: obstacles travel along z only and stay in their lanes.
    EXPECT_EQ(a.Position().x, 0);
    EXPECT_GT(b->GetTransform().Position().z, 40);
    moves->DestroyMoving();  // A (50) has passed its exit (60); B (about 67) has not passed 40
    Frames(1);
    EXPECT_NE(scene->FindPath("Moves/A"), nullptr);
    EXPECT_FALSE(b);
    moves->StartMove({0, 0, 0}, 17);  // destroyed entries are skipped
    moves->DestroyMoving();
}

TEST(SectionsDataAsset, NeedsThreeKindsWithEnoughTemplates) {
    using ToviRunner::Data::SectionsDataFromJson;
    SectionsData data;
    std::string error;
    // All the calls share data and error, so each result has to be checked before the next parse
    // can change it.
    auto parse = [&](const char* text) { return SectionsDataFromJson(engine::Json::parse(text), data, &error); };
    EXPECT_TRUE(parse(R"({"Sections": [{"SectionObject": ["a", "b"]}, {"SectionObject": ["g"]},
                                       {"SectionObject": ["m"]}]})"));
    EXPECT_EQ(data.Sections[2].SectionObject, (std::vector<std::string>{"m"}));
    // One stand template is too few, although one is enough for the goal and moving kinds. The
    // cases after it are an empty goal list, a missing pair of kinds, and numbers where template
    // paths belong.
    EXPECT_FALSE(parse(R"({"Sections": [{"SectionObject": ["a"]}, {"SectionObject": ["g"]},
                                        {"SectionObject": ["m"]}]})"));
    EXPECT_NE(error.find("two stand"), std::string::npos);
    EXPECT_FALSE(parse(R"({"Sections": [{"SectionObject": ["a", "b"]}, {"SectionObject": []},
                                        {"SectionObject": ["m"]}]})"));
    EXPECT_FALSE(parse(R"({"Sections": [{"SectionObject": ["a", "b"]}]})"));
    EXPECT_FALSE(parse(R"({"Sections": [{"SectionObject": [1, 2]}, {"SectionObject": ["g"]},
                                        {"SectionObject": ["m"]}]})"));
}

// What every shipped section must hold to be a fair, endless track.
TEST_F(WorldSections, ShippedSectionsAre163LongMarkedAndUseEveryKindOfObstacle) {
    auto data = engine::Resources::Load<SectionsData>("GameResources/PlayState/HeroMVC/WorldMVC/SectionsData");
    ASSERT_NE(data, nullptr);
    EXPECT_GE(data->Sections[0].SectionObject.size(), 4u);
    EXPECT_GE(data->Sections[1].SectionObject.size(), 2u);
    EXPECT_GE(data->Sections[2].SectionObject.size(), 2u);
    const auto& settings = engine::ProjectSettings::Current();
    std::set<std::string> tags, layers;
    // Index of the current entry in Sections, compared below with SectionsData::MOVING. It must
    // advance once per kind, outside the loop over templates.
    int kind = 0;
    for (const auto& section : data->Sections) {
        for (const std::string& path : section.SectionObject) {
            engine::SceneObject* root = engine::Resources::Instantiate(*scene, path);
            ASSERT_NE(root, nullptr) << path;
            engine::Transform& t = root->GetTransform();
            engine::Transform* ground = t.Find("Ground");
            ASSERT_NE(ground, nullptr) << path;
            // The ground has to span exactly 0 to 163 because sections are laid 163 apart; a
            // shorter one would leave a hole at the seam and a longer one would overlap the next.
            auto bounds = ground->GetSceneObject().GetComponent<engine::BoxCollider>()->Bounds();
            EXPECT_NEAR(bounds.min.z, 0, 1e-3f) << path;
            EXPECT_NEAR(bounds.max.z, 163, 1e-3f) << path;
            EXPECT_NE(t.Find("EnterSection"), nullptr) << path;
            engine::Transform* exit = t.Find("ExitSection");
            ASSERT_NE(exit, nullptr) << path;
            EXPECT_GT(exit->Position().z, 163) << path << ": removed only once the Hero is past it";
            bool start = false, stop = false;
            // Lane blockers (vehicles, raised runs) by lane and z: never all three at once.
            std::map<int, std::vector<std::pair<float, float>>> blocked;
            // Looks at direct children only, so a tag, layer or blocking box nested deeper is not
            // counted by the checks below.
            for (engine::Transform* child : t.Children()) {
                engine::SceneObject& o = child->GetSceneObject();
                tags.insert(o.Tag());
                layers.insert(settings.layers[static_cast<size_t>(o.Layer())]);
                // Collected with |= over the children, so one marker of each sort anywhere in the
                // section is enough.
                start |= o.CompareTag("MovingStart");
                stop |= o.CompareTag("MovingDestroy");
                const std::string layer = settings.layers[static_cast<size_t>(o.Layer())];
                if (auto* box = o.GetComponent<engine::BoxCollider>(); box && o.CompareTag("Ground2")) {
                    // A climb lifts the Hero to CLIMB_HEIGHT, its feet 0.04 below that: a roof
                    // any lower lets it fall back and climb again, over and over.
                    EXPECT_NEAR(box->Bounds().max.y, ToviRunner::Core::HeroModel::CLIMB_HEIGHT - 0.04f, 1e-4f)
                        << path << ": " << o.Name();
                }
                if (auto* box = o.GetComponent<engine::BoxCollider>(); box && (layer == "Vehicle" || layer == "Ground2")) {
                    auto b = box->Bounds();
                    // Rounding gives boxes slightly off a lane's middle the same key: a centre at
                    // x 3.2 gives 0.97 and becomes 1, as 3.3 does. Only the number of different
                    // keys matters later, not which lane is which.
                    int lane = static_cast<int>(std::lround(b.center.x / 3.3f));
                    blocked[lane].emplace_back(b.min.z, b.max.z);
                }
            }
            // Samples the section every half unit and counts the lanes covered there, both ends of
            // a span included. Two blocked lanes are allowed, three are not.
            for (float z = 0; z < 163; z += 0.5f) {
                int lanes = 0;
                for (auto& [lane, spans] : blocked)
                    for (auto [lo, hi] : spans)
                        if (z >= lo && z <= hi) {
                            // Leaving after the first hit counts a lane once even where its boxes
                            // overlap: with spans 10 to 30 and 25 to 50, z 27 adds one, not two.
                            ++lanes;
                            break;
                        }
                EXPECT_LT(lanes, 3) << path << " is closed at z " << z;
            }
            if (kind == SectionsData::MOVING) {
                auto* moving = root->GetComponent<MovingObstacles>();
                EXPECT_NE(moving, nullptr) << path;
                EXPECT_TRUE(start && stop) << path;
            }
            // No frame runs in this loop, so a queued destruction would let the sections pile up
            // in the scene.
            scene->DestroyImmediate(root);
        }
        ++kind;
    }
    // Tags and layers were gathered over all the shipped sections, so each needs to appear in at
    // least one of them, not in every one.
    for (const char* tag : {"Gold", "Stumble", "Ramp", "Ground2", "Ground", "EnterSection", "ExitSection",
                            "MovingStart", "MovingDestroy", "PowerUpWings", "PowerUpShoes", "PowerUpMagnet",
                            "PowerUpDoublePoint", "SpecialTramboline"})
        EXPECT_TRUE(tags.count(tag)) << tag;
    for (const char* layer : {"Ground", "Ground2", "Vehicle", "Obstacle", "Collectable", "Marker"})
        EXPECT_TRUE(layers.count(layer)) << layer;
}
