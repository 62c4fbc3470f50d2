// The online platforms as the game's online code sees them: the hosted authentication (who
// is signed in), the social network (its login, access token and friends) and the document
// database (the scores collection).
//
// The composition root installs one backend. With no services configured the offline one
// stands in: nobody is ever signed in and no request is made; its Login answers
// SocialCancelled at once (the only `done` it calls), as a social login that failed would.
//
// A configured backend calls every `done` exactly once, on the main thread, from the frame's
// drain of the online queue, never from inside the call that started the request. A request
// that cannot be sent (not signed in, server down, timed out) answers `Failed` with why.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace FirebaseIntegration {

// The hosted authentication service's user.
struct OnlineUser {
    std::string UserId;
    std::string DisplayName;
    std::string PhotoUrl;  // "" when the user has none
};

// How an asynchronous step of a platform ended.
enum class OnlineStatus { Ok, Failed, Cancelled };

// One document of the scores collection.
struct ScoreDocument {
    std::string DocumentId;
    // "id", "facebook_id", "score" (a whole number), "name".
    nlohmann::json Fields = nlohmann::json::object();
    // The place counted from 1 as the server reports it (equal scores share it); 0 unknown.
    int64_t Rank = 0;
};

struct QueryResult {
    OnlineStatus Status = OnlineStatus::Failed;
    std::string Error;  // why, when Failed
    std::vector<ScoreDocument> Documents;
};

struct WriteResult {
    OnlineStatus Status = OnlineStatus::Failed;
    std::string Error;
};

// The social graph's answer to "/me/friends".
struct GraphResponse {
    OnlineStatus Status = OnlineStatus::Failed;
    std::string RawText;  // the body as received ("" when nothing came)
    nlohmann::json Content;  // the parsed body; discarded when it was not JSON
};

enum class LoginOutcome {
    Succeeded,        // signed in to the hosted authentication
    SocialCancelled,  // the player cancelled the social login, or it failed
    Failed,           // the hosted sign-in failed
    Cancelled,        // the hosted sign-in was cancelled
};

class IOnlineBackend {
public:
    virtual ~IOnlineBackend() = default;

    // True when a server is configured; false for the offline stand-in.
    virtual bool Configured() const = 0;

    // Hosted authentication: the signed-in user, or nullptr.
    virtual const OnlineUser* CurrentUser() const = 0;
    // Social network: whether it holds an access token, and the social user id it carries.
    virtual bool HasAccessToken() const = 0;
    virtual std::string AccessTokenUserId() const = 0;

    // The social login (read permission "public_profile") and then the hosted sign-in with its
    // token; `done` is called once with how it ended (error text for Failed).
    virtual void Login(std::function<void(LoginOutcome, const std::string& error)> done) = 0;
    // Signs out at once (CurrentUser() is nullptr on return); the session is revoked on the
    // server in the background.
    virtual void Logout() = 0;
    // Called with true when the social login's own screens (the browser) cover the game, and
    // with false when the game is shown again.
    virtual void SetCoverListener(std::function<void(bool covered)> listener) = 0;

    // The scores collection ("runner/game_data/scores"), as the signed-in user.
    virtual void QueryTopScores(int amount, std::function<void(QueryResult)> done) = 0;
    virtual void QueryScoresById(const std::string& userId, std::function<void(QueryResult)> done) = 0;
    virtual void QueryScoresByFacebookIds(const std::vector<std::string>& facebookIds,
                                          std::function<void(QueryResult)> done) = 0;
    virtual void AddScoreDocument(const nlohmann::json& fields, std::function<void(WriteResult)> done) = 0;
    virtual void MergeScoreDocument(const std::string& documentId, const nlohmann::json& fields,
                                    std::function<void(WriteResult)> done) = 0;

    // The social graph's "/me/friends" (its first page), with the social access token.
    virtual void GetFriends(std::function<void(GraphResponse)> done) = 0;
};

namespace Online {
// The backend in use; the offline stand-in until another is installed.
IOnlineBackend& Get();
// Installs `backend` (owned by the caller, which keeps it alive); nullptr returns to the
// offline stand-in.
void Install(IOnlineBackend* backend);
}  // namespace Online

}  // namespace FirebaseIntegration
