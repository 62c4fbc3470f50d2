// ServicesBackend: the online platforms over a running tovirunner-services.
//
// Sign-in is a desktop app's authorization-code sign-in with PKCE: the system browser opens
// the services' sign-in page, the answer comes back to a loopback port that listens for that
// one answer, the code is traded for the social access token, and that for a session. The
// refresh token (with the social id and name) is kept in the data folder, so a later launch
// counts as signed in at once and renews the session in the background: only a refused
// renewal signs the player out; a server that is down does not.
//
// The session token (an hour) is renewed before it is used once it is within a minute of
// its end; requests wait for that one renewal (a refresh token is good for one trade, so
// there is never a second in flight). The social reads (/me, /me/friends) use the access
// token while it lasts and the session after it, so a relaunched player keeps friends.
//
// Every `done` runs on the main thread from Frame()'s drain of the completion queue. The
// scripted browser (UseScriptedBrowser) and friend requests run on a few threads started with
// the backend, and hand back through the same queue; Pending() counts all of it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/Online/online_backend.h"
#include "services_client/completion_queue.h"
#include "services_client/credential_store.h"
#include "services_client/endpoint.h"
#include "services_client/http_worker.h"
#include "services_client/loopback_receiver.h"
#include "services_client/services_api.h"
#include "services_client/task_threads.h"

namespace FirebaseIntegration {

class ServicesBackend final : public IOnlineBackend {
public:
    // How long the loopback port waits for the browser.
    static constexpr int64_t LOGIN_TIMEOUT_MS = 180'000;
    // A session token this close to its end is renewed before use.
    static constexpr int64_t RENEW_MARGIN_MS = 60'000;

    ServicesBackend(services::Endpoint endpoint, const std::string& dataDir);
    ~ServicesBackend() override;
    ServicesBackend(const ServicesBackend&) = delete;
    ServicesBackend& operator=(const ServicesBackend&) = delete;

    // Takes up the stored sign-in, if any, and renews its session in the background.
    void Restore();
    // Once a frame, main thread: runs the answers that came, and closes the frame's count of
    // main-thread time in online code.
    void Frame();
    // Online work not yet finished: requests in flight, answers not yet run, browser threads.
    int64_t Pending() const { return _queue.Pending(); }

    services::CompletionQueue& Queue() { return _queue; }
    services::ServicesApi& Api() { return _api; }
    services::HttpWorker& Worker() { return _worker; }

    // The next login's browser is the scripted one, signing in (or up) as `name`.
    void UseScriptedBrowser(const std::string& name);
    // `name` and the signed-in player become friends (NAME's account made when missing);
    // `done(error)` on the main thread, "" on success.
    void ScriptedFriend(const std::string& name, std::function<void(const std::string& error)> done);

    // IOnlineBackend.
    bool Configured() const override { return true; }
    const OnlineUser* CurrentUser() const override { return _user ? &*_user : nullptr; }
    bool HasAccessToken() const override;
    std::string AccessTokenUserId() const override { return _user ? _socialId : std::string(); }
    void Login(std::function<void(LoginOutcome, const std::string& error)> done) override;
    void Logout() override;
    void SetCoverListener(std::function<void(bool covered)> listener) override { _cover = std::move(listener); }
    void QueryTopScores(int amount, std::function<void(QueryResult)> done) override;
    void QueryScoresById(const std::string& userId, std::function<void(QueryResult)> done) override;
    void QueryScoresByFacebookIds(const std::vector<std::string>& facebookIds,
                                  std::function<void(QueryResult)> done) override;
    void AddScoreDocument(const nlohmann::json& fields, std::function<void(WriteResult)> done) override;
    void MergeScoreDocument(const std::string& documentId, const nlohmann::json& fields,
                            std::function<void(WriteResult)> done) override;
    void GetFriends(std::function<void(GraphResponse)> done) override;

    // Scores as the wire carries them: a whole number, never a float.
    static nlohmann::json WireFields(const nlohmann::json& fields);
    static QueryResult ReadQuery(const services::ApiResult& result);

private:
    struct LoginAttempt;
    using SessionUse = std::function<void(const std::string* token, const std::string& error)>;

    // Runs `use` with a live session token (renewing first when needed), or with nullptr and
    // why. Always from a drain, never inside the call.
    void WithSession(SessionUse use);
    void Renew();
    void OnRenewed(uint64_t generation, services::ApiResult result);
    // Hands `fn` to the next drain.
    void Later(std::function<void()> fn);
    void Query(const nlohmann::json& query, std::function<void(QueryResult)> done);
    void Write(std::function<void(const std::string& token, std::function<void(WriteResult)>)> send,
               std::function<void(WriteResult)> done);
    void NextWrite();
    // The token for the social reads: the access token while it lasts, else the session's.
    void WithSocialToken(std::function<void(const std::string* token, const std::string& error)> use);

    void OnBrowserAnswer(services::LoopbackAnswer answer);
    void EndLogin(LoginOutcome outcome, const std::string& error);
    void SignedIn(const services::ApiResult& session, const std::string& accessToken, int64_t accessExpiresMs,
                  const std::string& socialId, const std::string& socialName);
    void SignOutLocally();
    void SaveCredential();

    services::CompletionQueue _queue;
    services::HttpWorker _worker;
    services::ServicesApi _api;
    services::CredentialStore _credentials;
    services::CredentialWriter _credentialWriter;
    std::function<void(bool)> _cover;

    // Who is signed in, and the tokens that go with it.
    std::optional<OnlineUser> _user;
    std::string _socialId;
    std::string _accessToken;
    int64_t _accessExpiresMs = 0;
    std::string _sessionToken;
    int64_t _sessionExpiresMs = 0;
    std::string _refreshToken;
    // Changes at every sign-in and sign-out: an answer for an older one is dropped.
    uint64_t _generation = 0;

    bool _renewing = false;
    std::vector<SessionUse> _waitingForSession;
    bool _restoreUnreachableLogged = false;

    // One score write in flight at a time, the others queued behind it.
    struct PendingWrite {
        std::function<void(const std::string& token, std::function<void(WriteResult)>)> send;
        std::function<void(WriteResult)> done;
    };
    std::deque<PendingWrite> _writes;
    bool _writing = false;

    std::unique_ptr<LoginAttempt> _login;
    uint64_t _logins = 0;
    std::unique_ptr<LoginAttempt> _endedLogin;  // kept until the next login ends (see EndLogin)
    std::string _scriptedName;  // the scripted browser's account for the next login
    // The loopback port's wait and the scripted browser run here. Last, so it goes first: its
    // tasks hand back through the queue above.
    services::TaskThreads _tasks{3};
};

}  // namespace FirebaseIntegration
