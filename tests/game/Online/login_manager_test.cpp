// Signing in and out through the login manager, and the identity the score documents carry.
#include <gtest/gtest.h>

#include "engine/scene/scene_object.h"
#include "game/Online/database.h"
#include "game/Online/login_manager.h"
#include "online_fixture.h"

using FirebaseIntegration::Database;
using FirebaseIntegration::LoginOutcome;
using Velmar::FirebaseIntegration::LoginManager;

namespace {

// The tests share one counter, loggedIn, which rises once for each login announcement. The fixture
// has already installed the fake backend when a test body starts, so a test can ask for the
// manager straight away.
class LoginManagerTest : public OnlineFixture {
public:
    // Public because the test bodies are derived classes, and C++ does not let them form a pointer
    // to a protected member through the base class name.
    void OnLoggedIn() { ++loggedIn; }

protected:
    int CountNamed(const std::string& name) const {
        int n = 0;
        // The comparison binds tighter than +=, so each object adds 1 or 0.
        scene->ForEachObject([&](engine::SceneObject& o) { n += o.Name() == name; });
        return n;
    }
    int loggedIn = 0;
};

TEST(UserDataTest, TheFirstNameIsTheTextBeforeTheFirstSpace) {
    // The cut is at the first space only: two spaces in a row still give "Ada", a leading space
    // gives an empty name, and text without a space comes back whole.
    const std::pair<const char*, const char*> cases[] = {
        {"Ada Lovelace King", "Ada"}, {"Ada", "Ada"}, {"Ada  Lovelace", "Ada"}, {" Ada", ""}, {"", ""},
        {"Ümit Öz", "Ümit"},
    };
    for (auto [display, first] : cases) EXPECT_EQ(Database::UserData::GetFirstName(display), first) << display;
}

TEST_F(LoginManagerTest, CurrentUserDataIsTheSignedInUsersIdFirstNameAndPhoto) {
    EXPECT_EQ(Database::UserData::CurrentUserData().Id, "");
    backend.SignIn("u-7", "Grace Brewster Hopper");
    backend.user->PhotoUrl = "https://photos.example/7.png";
    const Database::UserData data = Database::UserData::CurrentUserData();
    EXPECT_EQ(data.Id, "u-7");
    EXPECT_EQ(data.Name, "Grace");
    EXPECT_EQ(data.PhotoUrl, "https://photos.example/7.png");
    EXPECT_STREQ(Database::SCORES_PATH, "runner/game_data/scores");
}

TEST_F(LoginManagerTest, InstanceMakesOneManagerObjectAndKeepsIt) {
    LoginManager* first = LoginManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoginManager::Instance(), first);
    // Equal pointers alone would not reveal a second, unused object in the scene; the count by
    // name does.
    EXPECT_EQ(CountNamed("LoginManager"), 1);
    EXPECT_EQ(first->GetSceneObject().Name(), "LoginManager");
    EXPECT_TRUE(backend.coverListener) << "its creation steps ran at once";
}

TEST_F(LoginManagerTest, InstanceFindsTheScenesManager) {
    // The scene brings its own manager before Instance is first asked, so a count of 1 shows that
    // none was added beside it.
    BuildMainScene();
    Frames(1);
    LoginManager* manager = LoginManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(CountNamed("LoginManager"), 1);
    EXPECT_EQ(manager, scene->FindPath("LoginManager")->GetComponent<LoginManager>());
}

TEST_F(LoginManagerTest, ALoginWhileSignedInAnnouncesAtOnceAndAgainAfterTheFreshSignIn) {
    LoginManager& login = *LoginManager::Instance();
    login.OnLoggedIn.Add<&LoginManagerTest::OnLoggedIn>(this);
    backend.SignIn("u-player", "Ada");
    // The user is already signed in, so the first announcement comes inside this call; the second
    // needs Drain to deliver the backend's answer.
    login.FacebookLogin();
    EXPECT_EQ(loggedIn, 1);
    backend.Drain();
    EXPECT_EQ(loggedIn, 2);
    EXPECT_TRUE(Logged("Login succeeded"));

    login.Logout();
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_EQ(login.CurrentUser(), nullptr);
    EXPECT_EQ(loggedIn, 2) << "logout raises nothing";
}

TEST_F(LoginManagerTest, ALoginThatDoesNotSucceedIsLoggedAndAnnouncesNothing) {
    LoginManager& login = *LoginManager::Instance();
    login.OnLoggedIn.Add<&LoginManagerTest::OnLoggedIn>(this);
    const std::pair<LoginOutcome, const char*> cases[] = {
        {LoginOutcome::SocialCancelled, "Login Canceled"},
        {LoginOutcome::Failed, "ERROR Error logging in"},
        {LoginOutcome::Cancelled, "Canceled"},
    };
    for (auto [outcome, line] : cases) {
        backend.loginOutcome = outcome;
        login.FacebookLogin();
        backend.Drain();
        // The log is not cleared between cases, but Logged matches whole lines, so the earlier
        // "Login Canceled" cannot pass for "Canceled".
        EXPECT_TRUE(Logged(line)) << line;
        EXPECT_FALSE(login.IsLoggedIn());
    }
    EXPECT_EQ(loggedIn, 0);
}

TEST_F(LoginManagerTest, OfflineTheLoginEndsAtOnceAsCancelled) {
    // Takes the fixture's backend away before the manager is first asked for. With nothing to
    // drain, the cancelled line must be logged within the login call itself.
    FirebaseIntegration::Online::Install(nullptr);
    LoginManager& login = *LoginManager::Instance();
    login.OnLoggedIn.Add<&LoginManagerTest::OnLoggedIn>(this);
    login.FacebookLogin();
    EXPECT_TRUE(Logged("Login Canceled"));
    EXPECT_EQ(loggedIn, 0);
}

TEST_F(LoginManagerTest, TheGameStandsStillWhileTheBrowserCoversIt) {
    LoginManager::Instance();
    // An assertion that ends the test here, since the next step calls the listener.
    ASSERT_TRUE(backend.coverListener);
    backend.coverListener(true);
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    backend.coverListener(false);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

}  // namespace
