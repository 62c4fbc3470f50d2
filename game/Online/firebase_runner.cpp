/*
 * Ties sign-in to the score table: each raise of the login manager's event starts one submission,
 * from Start until OnDestroy. The panel is looked up when the submission completes, not held
 * across the request, since the scene may have changed by then.
 */
#include "game/Online/firebase_runner.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/store/current_store.h"
#include "game/Online/leaderboard.h"
#include "game/Online/login_manager.h"
#include "game/UI/LeaderBoard/leader_board_view.h"

namespace FirebaseIntegration {

namespace {

ToviRunner::UI::LeaderBoardView* FindLeaderBoardPanel() {
    engine::Scene* scene = engine::Scene::Current();
    if (!scene) return nullptr;
    ToviRunner::UI::LeaderBoardView* found = nullptr;
    scene->ForEachObject([&found](engine::SceneObject& object) {
        // The visit goes on after a hit, so later objects are passed over to keep the first panel
        // found.
        if (found || object.IsDestroyPending()) return;
        found = object.GetComponent<ToviRunner::UI::LeaderBoardView>();
    });
    return found;
}

}  // namespace

void FirebaseRunner::Start() {
    // A repeated Start must not leave two connections, or one sign-in would submit twice.
    _loggedIn.Disconnect();
    if (Velmar::FirebaseIntegration::LoginManager* login = Velmar::FirebaseIntegration::LoginManager::Instance())
        _loggedIn = login->OnLoggedIn.Add<&FirebaseRunner::CheckHighscore>(this);
}

void FirebaseRunner::OnDestroy() { _loggedIn.Disconnect(); }

void FirebaseRunner::CheckHighscore() {
    engine::Log::Info("ADD SCORE");
    const int32_t highScore = engine::Store::Get().GetInt("HighScores");
    // The completion captures nothing, so it may outlive this component. It runs twice when the
    // stored score is beaten, and the second run reloads the tables with the new score.
    Leaderboard::AddScore(highScore, [] {
        if (ToviRunner::UI::LeaderBoardView* panel = FindLeaderBoardPanel()) {
            panel->ClearLeaderboards();
            panel->LoadLeaderboards();
        }
    });
}

}  // namespace FirebaseIntegration
