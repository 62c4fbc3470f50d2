// The menu background: its 3D scene with the Hero, the first-open notice, the rating dialog
// with its follow-up, and the boosts camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/camera/camera.h"
#include "engine/render/render_world.h"
#include "menu_fixture.h"

class Background : public MenuFixture {
protected:
    // The qualified call is needed because inside this class the plain name Background means the
    // class itself.
    ToviRunner::Environment::BackgroundView& View() const { return MenuFixture::Background(); }
    // Leaves the menu for play and comes back, one frame for each switch, so that the menu's entry
    // decisions are taken again from the stored values.
    void NewMenu() {
        SwitchTo(ToviRunner::Core::StateType::PlayState);
        SwitchTo(ToviRunner::Core::StateType::MenuState);
    }
    std::string StarSprite(int i) const {
        return View().Star(i)->GetComponent<engine::Image>()->Sprite();
    }
};

TEST_F(Background, TheMenuIsDrawnFromItsOwnCameraWithTheHeroInSight) {
    // 0 is the value that accepting the notice stores, so the notice stays out of this test.
    store.SetInt("FirstOpen", 0);
    Launch();
    engine::RenderWorld& world = scene->System<engine::RenderWorld>();
    engine::Camera* camera = world.FindCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(&camera->GetSceneObject(), Find("BackgroundView/Environment/MenuCamera"));
    engine::FrameView frame;
    world.BuildFrame(720.0f / 1280.0f, frame);
    size_t heroParts = 0;
    engine::SceneObject* hero = Find("BackgroundView/Environment/Hero");
    ASSERT_NE(hero, nullptr);
    for (const engine::DrawItem& item : frame.items) {
        // Transforming the origin gives the item's position in the world. An item counts as part
        // of the Hero when it lies within 1 unit of him in x and z and below a height of 2.2,
        // which leaves out the rest of the scene.
        const engine::Vec3 at = item.model.MultiplyPoint({0, 0, 0});
        if (std::abs(at.x - hero->GetTransform().Position().x) < 1 && std::abs(at.z - hero->GetTransform().Position().z) < 1 &&
            at.y < 2.2f)
            ++heroParts;
    }
    EXPECT_GE(heroParts, 10u) << "the figure's body, head, arms and legs are on screen";

    View().OpenBoostsPanelCamera();
    EXPECT_FALSE(View().EnvironmentObject()->ActiveSelf());
    // The menu camera sits under the environment object, so switching that object off leaves the
    // boosts camera as the one found.
    EXPECT_EQ(&world.FindCamera()->GetSceneObject(), Find("BackgroundView/BoostsPanelCamera/BoostsCamera"));
    Menu().BackgroundController()->OnCloseBoostsPanelCamera();
    EXPECT_TRUE(View().EnvironmentObject()->ActiveSelf());
    EXPECT_FALSE(View().BoostsPanelCamera()->ActiveSelf());
}

TEST_F(Background, TheFirstOpenNoticeShowsUntilAcceptedAndNeverAfter) {
    Launch();
    EXPECT_TRUE(View().PrivacyPanelShown());
    NewMenu();
    EXPECT_TRUE(View().PrivacyPanelShown()) << "not accepted: shown again";
    Seconds(0.6);
    Tap("PrivacyPanel/PrivacyPolicyLinkButton");
    Tap("PrivacyPanel/PersonalDataLinkButton");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("privacy-policy.html"), std::string::npos);
    EXPECT_NE(opened[1].find("personal-data-notice.html"), std::string::npos);
    EXPECT_TRUE(View().PrivacyPanelShown()) << "reading the documents does not accept";

    Tap("PrivacyPanel/AcceptButton");
    // Acceptance is stored at the tap itself, while the panel is only expected to be gone 0.25
    // seconds, or 15 frames, later.
    EXPECT_EQ(store.GetInt("FirstOpen"), 0);
    Seconds(0.25);
    EXPECT_FALSE(View().PrivacyPanelShown());
    NewMenu();
    EXPECT_FALSE(View().PrivacyPanelShown());
}

TEST_F(Background, TheRatingDialogIsDueOnceRatedIsBelowZeroAndStaysDueAtTheLowestValue) {
    struct Case {
        int32_t rated;
        int32_t isRated;
        bool shown;
    };
    // Zero is not yet due, -1 is. At the lowest int32 value one more decrement would overflow, and
    // the dialog must still be due there. In the last case IsRated is 1, which keeps the dialog
    // away although Rated is below zero.
    const Case cases[] = {
        {3, 0, false}, {0, 0, false}, {-1, 0, true}, {std::numeric_limits<int32_t>::min(), 0, true}, {-1, 1, false},
    };
    store.SetInt("FirstOpen", 0);
    Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE("Rated " + std::to_string(c.rated) + ", IsRated " + std::to_string(c.isRated));
        // Both values are stored before the menu is entered again, because the entry is where the
        // dialog is decided.
        store.SetInt("Rated", c.rated);
        store.SetInt("IsRated", c.isRated);
        NewMenu();
        EXPECT_EQ(View().RatedPanelShown(), c.shown);
        EXPECT_FALSE(View().PostRateDialogShown());
    }
}

TEST_F(Background, OneToThreeStarsCloseTheDialogFourOrFiveAskForTheStorePage) {
    store.SetInt("FirstOpen", 0);
    store.SetInt("Rated", -1);
    Launch();
    ASSERT_TRUE(View().RatedPanelShown());
    Seconds(0.6);
    Tap("RatedPanel/Star3");
    // The third star has index 2, so indexes 0 to 2 are lit and 3 and 4 are not.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(StarSprite(i), i < 3 ? "star" : "star_unlit") << "star " << i + 1;
    EXPECT_EQ(store.GetInt("IsRated"), 1);
    EXPECT_FALSE(View().PostRateDialogShown());
    Seconds(0.25);
    EXPECT_FALSE(View().RatedPanelShown());
    EXPECT_TRUE(opened.empty());
    NewMenu();
    EXPECT_FALSE(View().RatedPanelShown()) << "answered: never again";

    // Clearing the answer makes the dialog due again, so the same test can go through the
    // follow-up question.
    store.SetInt("IsRated", 0);
    NewMenu();
    Seconds(0.6);
    Tap("RatedPanel/Star5");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(StarSprite(i), "star");
    EXPECT_TRUE(View().PostRateDialogShown());
    // The rating counts as answered at the star tap, before yes or no is chosen in the follow-up.
    EXPECT_EQ(store.GetInt("IsRated"), 1);
    Seconds(0.6);
    Tap("PostRateDialog/PostRateYesButton");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("store-page.html"), std::string::npos);
    Seconds(0.25);
    EXPECT_FALSE(View().RatedPanelShown());

    store.SetInt("IsRated", 0);
    NewMenu();
    Seconds(0.6);
    Tap("RatedPanel/Star4");
    Seconds(0.6);
    Tap("PostRateDialog/PostRateNoButton");
    Seconds(0.25);
    EXPECT_FALSE(View().RatedPanelShown());
    // The list still holds the one address from the earlier yes.
    EXPECT_EQ(opened.size(), 1u) << "no opens nothing";
}

TEST_F(Background, NotNowClosesTheDialogAndItComesBackNextMenu) {
    store.SetInt("FirstOpen", 0);
    store.SetInt("Rated", -3);
    Launch();
    Seconds(0.6);
    Tap("RatedPanel/NoButton");
    Seconds(0.25);
    EXPECT_FALSE(View().RatedPanelShown());
    // IsRated stays 0, unlike after a star, and that is why the dialog returns with the next menu.
    EXPECT_EQ(store.GetInt("IsRated"), 0);
    EXPECT_EQ(store.GetInt("Rated"), -3) << "nothing stored changes";
    NewMenu();
    EXPECT_TRUE(View().RatedPanelShown());
}
