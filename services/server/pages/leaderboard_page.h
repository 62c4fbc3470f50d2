// GET /leaderboard: the public table of the best 100 scores, for anyone, no sign-in.
#pragma once

#include "services_server/app.h"

#include <memory>

namespace services::server {

class ScoreStore;

void RegisterLeaderboardPage(Router& router, std::shared_ptr<ScoreStore> store);

}  // namespace services::server
