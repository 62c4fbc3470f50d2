// The online leaderboard as the game's modules see it: where a finished run's score goes.
//
// The fail panel submits the score of every return to the menu here. Until the composition
// root installs a client that talks to the services, a do-nothing one stands in: the score is
// dropped and no completion is called, as for a player who is not signed in.
#pragma once

#include <functional>

namespace FirebaseIntegration {

class ILeaderboardClient {
public:
    virtual ~ILeaderboardClient() = default;
    // Submits `score`; the service keeps the best per player. `onComplete` (may be empty) is
    // called on the main thread when the service answers; never when the player is not
    // signed in or the request fails (those are logged and dropped).
    virtual void AddScore(float score, std::function<void()> onComplete) = 0;
};

class NullLeaderboardClient final : public ILeaderboardClient {
public:
    void AddScore(float /*score*/, std::function<void()> /*onComplete*/) override {}
};

namespace LeaderboardClient {

namespace detail {
inline NullLeaderboardClient nullClient;
inline ILeaderboardClient* installed = nullptr;
}  // namespace detail

// The client in use; the do-nothing one until another is installed.
inline ILeaderboardClient& Get() { return detail::installed ? *detail::installed : detail::nullClient; }
// Installs `client` (owned by the caller, which keeps it alive); nullptr returns to the
// do-nothing one.
inline void Install(ILeaderboardClient* client) { detail::installed = client; }

}  // namespace LeaderboardClient

}  // namespace FirebaseIntegration
