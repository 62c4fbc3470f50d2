#include "game/Online/online_backend.h"

#include "game/Online/leaderboard.h"

namespace FirebaseIntegration {

namespace {

// No server: nobody is signed in, nothing is sent. A login ends at once as a social login
// that failed would; every other request has nobody to ask and is never answered, which the
// callers never reach because they check the signed-in user first.
class OfflineBackend final : public IOnlineBackend {
public:
    bool Configured() const override { return false; }
    const OnlineUser* CurrentUser() const override { return nullptr; }
    bool HasAccessToken() const override { return false; }
    std::string AccessTokenUserId() const override { return {}; }
    void Login(std::function<void(LoginOutcome, const std::string&)> done) override {
        if (done) done(LoginOutcome::SocialCancelled, {});
    }
    void Logout() override {}
    void SetCoverListener(std::function<void(bool)>) override {}
    void QueryTopScores(int, std::function<void(QueryResult)>) override {}
    void QueryScoresById(const std::string&, std::function<void(QueryResult)>) override {}
    void QueryScoresByFacebookIds(const std::vector<std::string>&, std::function<void(QueryResult)>) override {}
    void AddScoreDocument(const nlohmann::json&, std::function<void(WriteResult)>) override {}
    void MergeScoreDocument(const std::string&, const nlohmann::json&, std::function<void(WriteResult)>) override {}
    void GetFriends(std::function<void(GraphResponse)>) override {}
};

OfflineBackend offline;
IOnlineBackend* installed = nullptr;

}  // namespace

namespace Online {

IOnlineBackend& Get() { return installed ? *installed : offline; }
void Install(IOnlineBackend* backend) {
    if (backend == installed) return;
    installed = backend;
    Leaderboard::AbandonSubmissions();
}

}  // namespace Online

}  // namespace FirebaseIntegration
