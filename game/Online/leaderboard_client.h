// The online leaderboard as the game's modules see it: where a finished run's score goes.
//
// The fail panel submits the score of every return to the menu here. The client in use is
// the leaderboard service itself (Leaderboard::AddScore, which does nothing for a player who
// is not signed in); tests install one of their own to see what was submitted.
#pragma once

#include <cstdint>
#include <functional>

#include "game/Online/leaderboard.h"

namespace FirebaseIntegration {

class ILeaderboardClient {
public:
    virtual ~ILeaderboardClient() = default;
    // Submits `score`; the service keeps the best per player. `onComplete` (may be empty) is
    // called on the main thread when the service answers; never when the player is not
    // signed in or the request fails (those are logged and dropped).
    virtual void AddScore(int64_t score, std::function<void()> onComplete) = 0;
};

class ServiceLeaderboardClient final : public ILeaderboardClient {
public:
    void AddScore(int64_t score, std::function<void()> onComplete) override {
        Leaderboard::AddScore(score, std::move(onComplete));
    }
};

namespace LeaderboardClient {

namespace detail {
inline ServiceLeaderboardClient serviceClient;
inline ILeaderboardClient* installed = nullptr;
}  // namespace detail

// The client in use; the leaderboard service unless another is installed.
inline ILeaderboardClient& Get() { return detail::installed ? *detail::installed : detail::serviceClient; }
// Installs `client` (owned by the caller, which keeps it alive); nullptr returns to the
// leaderboard service.
inline void Install(ILeaderboardClient* client) { detail::installed = client; }

}  // namespace LeaderboardClient

}  // namespace FirebaseIntegration
