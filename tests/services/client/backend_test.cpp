// The online backend over the real server: the browser sign-in, the stored sign-in across
// launches, sign-out, a server that is down, and what goes on the wire.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "engine/core/url.h"
#include "game/Online/services_backend.h"
#include "services/client/fixtures.h"
#include "services_client/credential_store.h"
#include "services_client/loopback_receiver.h"
#include "services_client/scripted_browser.h"

using namespace tovi_client_testing;
using FirebaseIntegration::LoginOutcome;
using FirebaseIntegration::OnlineStatus;
using FirebaseIntegration::QueryResult;
using FirebaseIntegration::ServicesBackend;

namespace {

// A launch of the game is a new ServicesBackend on the same data folder, so only what is on disk
// carries over from one to the next. Each test has its own server and folder.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override { _data = MakeFolder(); }
    void TearDown() override {
        // The opener is shared by the whole process. One set by a test may refer to that test's
        // locals, which are gone by now, so it must not stay for the next test.
        engine::Url::SetOpener({});
        RemoveFolder(_data);
    }

    // Restore() has run by the time the backend is handed out, so a test can ask for CurrentUser()
    // before draining anything.
    std::unique_ptr<ServicesBackend> Launch() {
        auto backend = std::make_unique<ServicesBackend>(_server.Endpoint(), _data);
        backend->Restore();
        return backend;
    }
    // Callbacks run inside this call, on the test's thread. It returns false if work is still
    // pending when DrainUntil's default limit of 15 seconds is over.
    static bool Settle(ServicesBackend& backend) {
        return DrainUntil(backend.Queue(), [&] { return backend.Pending() == 0; });
    }
    static LoginOutcome SignIn(ServicesBackend& backend, const std::string& name) {
        backend.UseScriptedBrowser(name);
        std::optional<LoginOutcome> outcome;
        backend.Login([&](LoginOutcome o, const std::string&) { outcome = o; });
        // Login must answer through the queue and never from inside the call, so nothing may have
        // arrived before Settle() drains.
        EXPECT_FALSE(outcome.has_value()) << "a login answered inside the call";
        EXPECT_TRUE(Settle(backend));
        return outcome.value_or(LoginOutcome::Cancelled);
    }
    static QueryResult Top(ServicesBackend& backend) {
        QueryResult result;
        // Set beforehand, so a query whose callback never ran shows up in the failure message as
        // such.
        result.Error = "no answer";
        backend.QueryTopScores(10, [&](QueryResult r) { result = std::move(r); });
        EXPECT_TRUE(Settle(backend));
        return result;
    }
    std::string CredentialPath() const { return _data + "/" + services::CredentialStore::FILE_NAME; }
    std::string ReadCredential() const {
        std::ifstream in(CredentialPath());
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    RealServer _server;
    std::string _data;
};

}  // namespace

TEST_F(BackendTest, SignsInThroughThePagesAndStaysSignedInAcrossLaunchesUntilLogout) {
    std::string refusedLater;
    {
        auto backend = Launch();
        EXPECT_EQ(backend->CurrentUser(), nullptr);
        std::vector<bool> covers;
        backend->SetCoverListener([&](bool covered) { covers.push_back(covered); });
        ASSERT_EQ(SignIn(*backend, "ann"), LoginOutcome::Succeeded);
        // The cover goes up once and comes down once; a second pair or a missing `false` fails.
        EXPECT_EQ(covers, (std::vector<bool>{true, false}));
        ASSERT_NE(backend->CurrentUser(), nullptr);
        EXPECT_EQ(backend->CurrentUser()->DisplayName, "ann");
        EXPECT_TRUE(backend->HasAccessToken());
        EXPECT_FALSE(backend->AccessTokenUserId().empty());

        // A score above 2^24 that a 32-bit float cannot hold goes as the whole number.
        FirebaseIntegration::WriteResult written;
        backend->AddScoreDocument({{"id", backend->CurrentUser()->UserId},
                                   {"facebook_id", backend->AccessTokenUserId()},
                                   {"score", 16777217.0},
                                   {"name", "ann"}},
                                  [&](FirebaseIntegration::WriteResult r) { written = r; });
        ASSERT_TRUE(Settle(*backend));
        EXPECT_EQ(written.Status, OnlineStatus::Ok) << written.Error;
    }
    struct stat info {};
    ASSERT_EQ(::stat(CredentialPath().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadCredential().find(services::ScriptedBrowser::PasswordFromEnvironment()), std::string::npos);

    {
        // The next launch counts as signed in at once, and the session is renewed behind it.
        auto backend = Launch();
        // Nothing has been drained yet, so this user can only come from the stored credential, not
        // from an answer of the server.
        ASSERT_NE(backend->CurrentUser(), nullptr);
        QueryResult top = Top(*backend);
        ASSERT_EQ(top.Status, OnlineStatus::Ok) << top.Error;
        ASSERT_EQ(top.Documents.size(), 1u);
        // The score was handed over as the double 16777217.0 and must come back as an integer. It
        // is 2^24 + 1, which a 32-bit float would round to 16777216.
        EXPECT_TRUE(top.Documents[0].Fields["score"].is_number_integer());
        EXPECT_EQ(top.Documents[0].Fields["score"].get<int64_t>(), 16777217);
        EXPECT_EQ(top.Documents[0].Rank, 1);
        // Copied before Logout(), which removes the file; the copy is put back further down to try
        // a revoked sign-in.
        refusedLater = ReadCredential();
        backend->Logout();
        // The sign-out holds locally at once, before the queue is drained; Settle() then lets the
        // remaining work finish.
        EXPECT_EQ(backend->CurrentUser(), nullptr);
        ASSERT_TRUE(Settle(*backend));
    }
    EXPECT_NE(::access(CredentialPath().c_str(), F_OK), 0) << "the sign-out left the credential";
    EXPECT_EQ(Launch()->CurrentUser(), nullptr);

    // The revoked sign-in, put back by hand, counts until the server refuses to renew it.
    std::ofstream(CredentialPath()) << refusedLater;
    auto backend = Launch();
    EXPECT_NE(backend->CurrentUser(), nullptr);
    ASSERT_TRUE(Settle(*backend));
    // A refusal by the server ends the sign-in. A server that cannot be reached does not, as the
    // next test shows.
    EXPECT_EQ(backend->CurrentUser(), nullptr);
}

TEST_F(BackendTest, ADownServerKeepsThePlayerSignedInAndItRecoversByItself) {
    // The backend is a temporary and is gone when this statement ends, so only the stored
    // credential is left when the server stops.
    ASSERT_EQ(SignIn(*Launch(), "bea"), LoginOutcome::Succeeded);
    _server.Stop();
    auto backend = Launch();
    ASSERT_TRUE(Settle(*backend));
    // Settling has let the renewal begun by the launch fail, and the player still counts as signed
    // in.
    ASSERT_NE(backend->CurrentUser(), nullptr);
    QueryResult failed = Top(*backend);
    EXPECT_EQ(failed.Status, OnlineStatus::Failed);
    EXPECT_NE(failed.Error.find("could not be reached"), std::string::npos) << failed.Error;
    ASSERT_NE(backend->CurrentUser(), nullptr);

    // The server comes back on its old port, so the same backend reaches it with the endpoint it
    // was built with. No new login or launch comes in between.
    _server.Start();
    QueryResult back = Top(*backend);
    EXPECT_EQ(back.Status, OnlineStatus::Ok) << back.Error;
}

TEST_F(BackendTest, FriendsOfARelaunchedPlayerWhoseAccessTokenRanOut) {
    ASSERT_EQ(SignIn(*Launch(), "cal"), LoginOutcome::Succeeded);
    services::CredentialStore store(_data);
    auto stored = store.Load(nullptr);
    ASSERT_TRUE(stored.has_value());
    // Zero is 1970, long past for any clock. Only the access token's expiry is changed, and it is
    // saved before Launch() because Restore() reads the file.
    stored->accessTokenExpiresAtMs = 0;  // an hour has passed
    ASSERT_TRUE(store.Save(*stored, nullptr));

    auto backend = Launch();
    // An optional tells a callback that never ran from one that ran and reported no error.
    std::optional<std::string> befriended;
    backend->ScriptedFriend("dee", [&](const std::string& error) { befriended = error; });
    ASSERT_TRUE(Settle(*backend));
    ASSERT_EQ(befriended, std::string());

    FirebaseIntegration::GraphResponse friends;
    backend->GetFriends([&](FirebaseIntegration::GraphResponse r) { friends = std::move(r); });
    ASSERT_TRUE(Settle(*backend));
    ASSERT_EQ(friends.Status, OnlineStatus::Ok) << friends.RawText;
    ASSERT_TRUE(friends.Content["data"].is_array());
    ASSERT_EQ(friends.Content["data"].size(), 1u);
    EXPECT_EQ(friends.Content["data"][0]["name"], "dee");
}

TEST_F(BackendTest, AForgedAnswerAtTheLoopbackEndsTheLoginAsCancelled) {
    auto backend = Launch();
    // Lives in the test and not in the opener, because the request it sends must outlast the
    // opener's call.
    services::HttpWorker browser;
    // Plays the browser: it takes the loopback address from the `redirect_uri` in the login URL
    // and calls it with a made-up code and a `state` that the login did not issue.
    engine::Url::SetOpener([&](const std::string& url) {
        std::string redirect = services::QueryValue(url.substr(url.find('?') + 1), "redirect_uri");
        services::HttpRequest request;
        request.url = redirect + "?code=stolen&state=not-the-one";
        browser.Send(request, [](services::HttpResponse) {});
        return true;
    });
    std::vector<bool> covers;
    backend->SetCoverListener([&](bool covered) { covers.push_back(covered); });
    std::optional<LoginOutcome> outcome;
    backend->Login([&](LoginOutcome o, const std::string&) { outcome = o; });
    ASSERT_TRUE(Settle(*backend));
    // SocialCancelled, not Cancelled, is the outcome for a forged answer. The cover has to come
    // down here just as after a login that worked.
    EXPECT_EQ(outcome, LoginOutcome::SocialCancelled);
    EXPECT_EQ(covers, (std::vector<bool>{true, false}));
    EXPECT_EQ(backend->CurrentUser(), nullptr);
}
