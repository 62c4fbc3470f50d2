// LoginManager: signs the player in with the social network and then the hosted
// authentication, and tells the leaderboard panel and the score runner when that succeeded.
//
// Whether the player is signed in is always read from the hosted authentication (the
// installed online backend): a session the server still holds at a later launch counts as
// signed in without a new login. The manager keeps nothing of its own beyond the handlers of
// OnLoggedIn. While the social network's own screens (the browser) cover the game, the time
// scale is 0, and 1 again once the game shows.
//
// Reached through Instance(), which finds the scene's manager or makes one (an object named
// "LoginManager"); the scene normally holds it from the start.
#pragma once

#include <string>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "game/Online/online_backend.h"

namespace engine {
template <class T>
class FieldList;
}

namespace Velmar::FirebaseIntegration {

class LoginManager : public engine::Component {
public:
    static void Reflect(engine::FieldList<LoginManager>&) {}

    // The registered manager; without one, the scene's first LoginManager, or else a new
    // object "LoginManager" with one (its creation steps run at once). nullptr only when
    // there is no scene.
    static LoginManager* Instance();

    // Raised when a sign-in succeeded, and at once when a login is asked for while a user is
    // already signed in.
    engine::Event<> OnLoggedIn;

    const ::FirebaseIntegration::OnlineUser* CurrentUser() const;
    bool IsLoggedIn() const { return CurrentUser() != nullptr; }

    // Starts a login (the leaderboard panel's login button).
    void FacebookLogin();
    // Signs out of the hosted authentication and the social network; raises nothing.
    void Logout();
    // The creation steps again: the frame rate, and the social network's start.
    void InitializeSDKs();

    void OnCreate() override;
    void OnDestroy() override;

private:
    void InitializeFacebook();
    void FacebookAuthCallback(::FirebaseIntegration::LoginOutcome outcome, const std::string& error);

    static inline LoginManager* _instance = nullptr;
};

}  // namespace Velmar::FirebaseIntegration
