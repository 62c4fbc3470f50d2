// The menu's leaderboard panel against a fake backend that answers later: the login prompt
// and the offline notice, the rows and the own row with the real place, the friends page,
// reloading, logging out, and keys.
#include <gtest/gtest.h>

#include "../Menu/menu_fixture.h"
#include "../Online/fake_online_backend.h"
#include "engine/ui/focus.h"
#include "game/UI/LeaderBoard/leader_board_controller.h"

using MVCs::MenuState::LeaderBoardMVC::PersonDisplay;
using ToviRunner::UI::LeaderBoardView;

namespace {

// Put before the names in the finds and taps below, which are paths from the root of the scene.
const std::string VIEW = "CanvasBoth/LeaderBoardView/";

class LeaderBoardPanel : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // The fake goes in before any test launches the menu, so the panel never meets another
        // backend. A test can still replace it before Launch.
        FirebaseIntegration::Online::Install(&backend);
        store.SetInt("FirstOpen", 0);  // no first-open notice over the menu
    }
    void TearDown() override {
        // Taken out before the menu is torn down, so no global pointer to the fake is left when
        // the fixture goes.
        FirebaseIntegration::Online::Install(nullptr);
        MenuFixture::TearDown();
    }

    // Looked up on each call, because leaving the menu and coming back builds a new view and a
    // kept reference would point to the old one.
    LeaderBoardView& View() const { return *Menu().LeaderBoardController()->View(); }
    bool Active(const std::string& name) const {
        engine::SceneObject* o = Find(VIEW + name);
        return o && o->ActiveInHierarchy();
    }
    // The object must exist, so the menu has to be launched first. Scale 0 is a shut panel and 1
    // an open one.
    float ScaleOf(const std::string& name) const { return Find(VIEW + name)->GetTransform().LocalScale().x; }

    // Taps the open button, lets the panel open and every answer arrive.
    void Open() {
        Tap(VIEW + "LeaderBoardPanelOpenButton");
        Seconds(0.6);
        Answer();
    }
    void Close() {
        Tap(VIEW + "LeaderBoardPanelCloseButton");
        Seconds(0.3);
    }
    // The fake holds its answers until it is drained, which lets a test look at the panel between
    // a request and its answer.
    void Answer() {
        backend.Drain();
        Frames(1);  // rows cleared by a load go at the end of its frame
    }

    // The live rows of a list, in order.
    std::vector<PersonDisplay*> Rows(engine::Transform* content) const {
        // Rows cleared by a load remain children until the frame ends, so those already marked for
        // destruction are passed over, as are children that are no rows.
        std::vector<PersonDisplay*> rows;
        for (engine::Transform* child : content->Children())
            if (!child->GetSceneObject().IsDestroyPending())
                if (auto* row = child->GetSceneObject().GetComponent<PersonDisplay>()) rows.push_back(row);
        return rows;
    }
    static std::string Text(const PersonDisplay& row, const char* part) {
        return row.GetTransform().Find(part)->GetSceneObject().GetComponent<engine::Text>()->GetText();
    }
    // The bar's sprite is what sets the player's row apart: "player_bar" for the player and
    // "hud_chip" for others.
    static std::string Bar(const PersonDisplay& row) {
        return row.GetTransform().Find("BackgroundBarImage")->GetSceneObject().GetComponent<engine::Image>()->Sprite();
    }

    // Others scoring 1000, 990, ... with the player at `place` (0: no document).
    void Table(int count, int place) {
        // With 25 and place 14, the player gets 1000 - 10 * 13 = 870 and the others keep the
        // remaining scores from 1000 down to 760. Place 0 matches no position, so all of them are
        // others.
        backend.documents.clear();
        // Numbers the others without a gap: with the player 14th, the 13th is P13 and the 15th is
        // P14.
        int other = 0;
        for (int p = 1; p <= count; ++p) {
            const int64_t score = 1000 - 10 * (p - 1);
            if (p == place) {
                backend.AddDocument("u-player", score, "Ada", "fb-player");
                continue;
            }
            const std::string n = std::to_string(++other);
            backend.AddDocument("u" + n, score, "P" + n, "fb" + n);
        }
    }

    // A member, so it is still alive while TearDown takes it out of the global slot.
    FakeOnlineBackend backend;
};

// With no backend the notice takes the place of both the login prompt and the table, so the player
// is not asked to sign in to something that cannot answer.
TEST_F(LeaderBoardPanel, WithNoServerThePanelSaysTheGameIsOffline) {
    FirebaseIntegration::Online::Install(nullptr);
    Launch();
    EXPECT_EQ(ScaleOf("LeaderBoardPanelTransform"), 0.0f);
    Open();
    Seconds(0.6);
    EXPECT_EQ(ScaleOf("LeaderBoardPanelTransform"), 1.0f);
    EXPECT_TRUE(Active("OfflineNotice"));
    EXPECT_FALSE(Active("FacebookLogin"));
    EXPECT_FALSE(Active("Panel"));
    EXPECT_FALSE(Active("FacebookLogoutButton"));
    // The button that opened the panel is switched off while it is open and comes back with the
    // close.
    EXPECT_FALSE(View().OpenButton()->Interactable());
    Close();
    EXPECT_EQ(ScaleOf("LeaderBoardPanelTransform"), 0.0f);
    EXPECT_TRUE(View().OpenButton()->Interactable());
    // The backdrop is disabled as well, so nothing of it stays over the menu once the panel has
    // shrunk away.
    EXPECT_FALSE(Find(VIEW + "PanelBackgroundImage")->GetComponent<engine::Image>()->Enabled());
}

// The order is the point here: sign in, submit the score of this device, then read the table. Read
// first, the own row would still show the old 870.
TEST_F(LeaderBoardPanel, SigningInFromThePromptFillsTheTableAfterTheHighScoreIsSubmitted) {
    store.SetInt("HighScores", 880);
    Table(25, 14);  // the stored 870 is beaten by the high score of this device
    Launch();
    Open();
    EXPECT_TRUE(Active("FacebookLogin"));
    EXPECT_FALSE(Active("OfflineNotice"));
    EXPECT_FALSE(Active("Panel"));
    EXPECT_TRUE(backend.requests.empty()) << "nothing is read for a player who is not signed in";

    Tap(VIEW + "FacebookLoginButton");
    // A single drain has to carry the whole chain, from the sign-in through the submission to the
    // answers that fill the rows.
    Answer();
    EXPECT_TRUE(Active("Panel"));
    EXPECT_TRUE(Active("FacebookLogoutButton"));
    EXPECT_FALSE(Active("FacebookLogin"));
    EXPECT_EQ(backend.DocumentOf("u-player")->Fields["score"], 880);
    const auto rows = Rows(View().GenelScoreContent());
    // Of the 25 players the list shows the first ten, so a player placed lower needs the separate
    // own row.
    ASSERT_EQ(rows.size(), 10u);
    // 880 is now 13th.
    EXPECT_TRUE(Active("OwnRow/NonTopPerson"));
    // Twelve players, from 1000 down to 890, are ahead. P13 also has 880, and a tie does not push
    // the player down, so the place is 12 + 1.
    EXPECT_EQ(Text(*View().NonTopPerson(), "IndexText"), "13");
    EXPECT_EQ(Text(*View().NonTopPerson(), "ScoreText"), "880");
    EXPECT_FALSE(Active("Loading"));
}

// Place 14 lies beyond the ten rows and gets the own row. Place 3 is marked inside the list, so an
// own row would show the player twice, and a player with no document has nothing to show there.
TEST_F(LeaderBoardPanel, TheRowsAndTheOwnRowFollowThePlayersPlace) {
    backend.SignIn("u-player", "Ada Lovelace");
    Launch();
    struct Case {
        int place;  // 0: no document
        bool ownRow;
    } cases[] = {{14, true}, {3, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // Replaces the backend's table under a menu that stays up, so each opening has to read
        // again and cannot reuse the rows of the case before.
        Table(25, c.place);
        Open();
        const auto rows = Rows(View().GenelScoreContent());
        ASSERT_EQ(rows.size(), 10u);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(Text(*rows[i], "IndexText"), std::to_string(i + 1));
            // Rows count from 0 and places from 1. Place 0 therefore never matches, and no row is
            // marked for a player without a document.
            const bool player = c.place == static_cast<int>(i) + 1;
            EXPECT_EQ(Bar(*rows[i]), player ? "player_bar" : "hud_chip") << i;
            // Scores follow from the position alone, whoever holds it, so one formula serves all
            // three cases.
            EXPECT_EQ(Text(*rows[i], "ScoreText"), std::to_string(1000 - 10 * i));
        }
        EXPECT_EQ(Active("OwnRow/NonTopPerson"), c.ownRow);
        if (c.ownRow) {
            const PersonDisplay& own = *View().NonTopPerson();
            EXPECT_EQ(Text(own, "IndexText"), "14") << "the real place, not 0";
            EXPECT_EQ(Text(own, "NameText"), "Ada");
            EXPECT_EQ(Text(own, "ScoreText"), "870");
            EXPECT_EQ(Bar(own), "player_bar");
        }
        // Needed before the next case, because the open button does not react while the panel is
        // open.
        Close();
    }
}

// Two loads are left unanswered and then answered together. If the older one were not dropped, its
// ten rows would join the ten of the newer and the list would hold twenty.
TEST_F(LeaderBoardPanel, OpeningAgainReplacesTheRowsEvenWhenBothAnswersComeLate) {
    backend.SignIn("u-player", "Ada");
    Table(25, 14);
    Launch();
    Open();
    ASSERT_EQ(Rows(View().GenelScoreContent()).size(), 10u);
    Close();
    // A bare tap, since Open would also deliver the answers and the state in between could not be
    // seen.
    Tap(VIEW + "LeaderBoardPanelOpenButton");
    EXPECT_TRUE(Active("Loading"));
    // The rows are only marked by the clearing. One frame later they are really gone, while the
    // new answer is still outstanding.
    Frames(1);
    EXPECT_TRUE(Rows(View().GenelScoreContent()).empty()) << "a load first clears the rows of the last one";
    // Closing runs time forward but drains nothing, so the second load is still waiting when the
    // third begins.
    Close();
    Tap(VIEW + "LeaderBoardPanelOpenButton");
    Answer();
    EXPECT_EQ(Rows(View().GenelScoreContent()).size(), 10u) << "the older load's answer is dropped";
    EXPECT_EQ(Rows(View().FriendScoreContent()).size(), 0u);
}

// The documents go in as 300, 450, 500 and must come out as Cleo, Ada, Bob. The player is not in
// the friends list yet has a row among them, marked as in the general list.
TEST_F(LeaderBoardPanel, TheFriendsPageShowsTheFriendsAndThePlayerByScore) {
    backend.SignIn("u-player", "Ada", "fb-player");
    backend.AddDocument("u-bob", 300, "Bob", "fb-bob");
    backend.AddDocument("u-player", 450, "Ada", "fb-player");
    backend.AddDocument("u-cleo", 500, "Cleo", "fb-cleo");
    // Friends are given by the same ids as the last argument of the documents, which is how a
    // friend is matched to a score.
    backend.friends = {"fb-bob", "fb-cleo"};
    Launch();
    Open();
    EXPECT_TRUE(Active("GenelScorePage"));
    EXPECT_FALSE(Active("FriendScorePage"));
    Tap(VIEW + "FriendScoreButton");
    Answer();
    // The tabs change size over a short time: the chosen one grows to full size and the other
    // shrinks to 0.8.
    Seconds(0.3);
    EXPECT_TRUE(Active("FriendScorePage"));
    EXPECT_FALSE(Active("GenelScorePage"));
    EXPECT_FLOAT_EQ(ScaleOf("FriendScoreRect"), 1.0f);
    EXPECT_FLOAT_EQ(ScaleOf("GenelScoreRect"), 0.8f);
    const auto rows = Rows(View().FriendScoreContent());
    ASSERT_EQ(rows.size(), 3u) << "filled once, though the open and the tab both asked";
    EXPECT_EQ(Text(*rows[0], "NameText"), "Cleo");
    EXPECT_EQ(Text(*rows[1], "NameText"), "Ada");
    EXPECT_EQ(Bar(*rows[1]), "player_bar");
    EXPECT_EQ(Text(*rows[2], "IndexText"), "3");
    Tap(VIEW + "GenelScoreButton");
    Seconds(0.3);
    EXPECT_TRUE(Active("GenelScorePage"));
    EXPECT_FLOAT_EQ(ScaleOf("GenelScoreRect"), 1.0f);
    EXPECT_FLOAT_EQ(ScaleOf("FriendScoreRect"), 0.8f);
}

// The prompt has to appear with no answer drained after the tap. Logging out hides the panel but
// leaves its ten rows in place, and the next load is what clears them.
TEST_F(LeaderBoardPanel, LoggingOutShowsThePromptAtOnceAndKeepsTheOldRowsHidden) {
    backend.SignIn("u-player", "Ada");
    Table(25, 14);
    Launch();
    Open();
    Tap(VIEW + "FacebookLogoutButton");
    EXPECT_EQ(backend.logouts, 1);
    EXPECT_TRUE(Active("FacebookLogin"));
    EXPECT_FALSE(Active("Panel"));
    EXPECT_FALSE(Active("FacebookLogoutButton"));
    EXPECT_EQ(Rows(View().GenelScoreContent()).size(), 10u);
}

// A failed read fills nothing, so the panel stays as it was while waiting, with the sign up and no
// rows.
TEST_F(LeaderBoardPanel, AFailedTableKeepsTheLoadingSign) {
    backend.SignIn("u-player", "Ada");
    Table(25, 14);
    Launch();
    // Set before the panel opens, because opening is what sends the request that is to fail.
    backend.failNext["QueryTopScores"] = FirebaseIntegration::OnlineStatus::Failed;
    Open();
    EXPECT_TRUE(Active("Loading"));
    EXPECT_TRUE(Rows(View().GenelScoreContent()).empty());
}

// The requests are sent by a panel that is gone when the answers come. They must be dropped
// without touching it, and a new menu must still load its own table.
TEST_F(LeaderBoardPanel, AnAnswerForAMenuThatWasLeftFindsNoPanel) {
    backend.SignIn("u-player", "Ada");
    Table(25, 14);
    Launch();
    Tap(VIEW + "LeaderBoardPanelOpenButton");
    // Makes sure something is really outstanding, or the drain after the switch would prove
    // nothing.
    ASSERT_GT(backend.Pending(), 0u);
    SwitchTo(ToviRunner::Core::StateType::PlayState);
    backend.Drain();
    Frames(1);
    EXPECT_EQ(Find("CanvasBoth/LeaderBoardView"), nullptr);
    SwitchTo(ToviRunner::Core::StateType::MenuState);
    Open();
    // The view is fetched again here and belongs to the new menu. Ten rows show that the late
    // answers added none of their own.
    EXPECT_EQ(Rows(View().GenelScoreContent()).size(), 10u);
}

// The whole way through the panel by keyboard once it is open. The sign-in is never answered, so
// Escape also has to close a panel that is still waiting.
TEST_F(LeaderBoardPanel, KeysOpenSignInAndClose) {
    Launch();
    Open();
    Seconds(0.6);
    // The first Return shows the focus on the prompt's sign-in button, the second presses it.
    PressKey(engine::Key::Return);
    EXPECT_TRUE(backend.requests.empty());
    PressKey(engine::Key::Return);
    // Nothing but the sign-in has been asked for, since the submission and the table wait for its
    // answer.
    EXPECT_EQ(backend.requests, (std::vector<std::string>{"Login"}));
    PressKey(engine::Key::Escape);
    Seconds(0.3);
    EXPECT_FALSE(View().IsOpen());
    EXPECT_EQ(ScaleOf("LeaderBoardPanelTransform"), 0.0f);
}

}  // namespace
