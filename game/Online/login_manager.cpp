/*
 * Runs the sign-in over the online backend and announces success through OnLoggedIn. One manager
 * is registered as the shared instance, either by its own OnCreate or by Instance, which searches
 * the current scene and creates one if need be. Creation also sets the frame rate, starts the
 * social side and installs the cover listener, which the registered manager removes in OnDestroy.
 * A login's outcome comes back through FacebookAuthCallback.
 */
#include "game/Online/login_manager.h"

#include "engine/core/frame_rate.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "game/Managers/ga_event_manager.h"
#include "game/Managers/event_outbox.h"

namespace Velmar::FirebaseIntegration {

namespace Online = ::FirebaseIntegration::Online;
using ::FirebaseIntegration::LoginOutcome;

LoginManager* LoginManager::Instance() {
    if (_instance) return _instance;
    engine::Scene* scene = engine::Scene::Current();
    if (!scene) return nullptr;
    LoginManager* found = nullptr;
    scene->ForEachObject([&found](engine::SceneObject& object) {
        // An object about to be destroyed is passed over, or the shared pointer would soon lose
        // its manager.
        if (!found && !object.IsDestroyPending()) found = object.GetComponent<LoginManager>();
    });
    if (!found) found = scene->CreateObject("LoginManager")->AddComponent<LoginManager>();
    _instance = found;
    return _instance;
}

const ::FirebaseIntegration::OnlineUser* LoginManager::CurrentUser() const { return Online::Get().CurrentUser(); }

void LoginManager::OnCreate() {
    if (!_instance) _instance = this;
    InitializeSDKs();
}

void LoginManager::OnDestroy() {
    // A surplus manager leaves quietly: clearing here would take the pointer and the cover
    // listener from the registered one.
    if (_instance != this) return;
    _instance = nullptr;
    Online::Get().SetCoverListener({});
}

void LoginManager::InitializeSDKs() {
    engine::FrameRate::SetTarget(60);
    InitializeFacebook();
}

void LoginManager::InitializeFacebook() {
    // The social network starts with the analytics' social side: its app activation is
    // reported whether it was ready already or is readied now.
    if (Managers::GaEventManager* events = Managers::GaEventManager::Instance())
        events->InitializeSocial();
    else
        Managers::Outbox::Get().Record(Managers::EventService::Social, "ActivateApp");
    // The game stands still under the social network's own screens.
    Online::Get().SetCoverListener([](bool covered) {
        if (engine::Scene::Current()) engine::Time::SetTimeScale(covered ? 0.0f : 1.0f);
    });
}

void LoginManager::FacebookLogin() {
    // A player already signed in is announced at once, and again if the login below succeeds, so
    // handlers must bear being called twice.
    if (CurrentUser()) OnLoggedIn.Raise();
    // The answer may arrive after this manager has gone with its scene; the handle then yields
    // null and the outcome is dropped, where a captured `this` would dangle.
    engine::Handle<LoginManager> self(this);
    Online::Get().Login([self](LoginOutcome outcome, const std::string& error) {
        if (LoginManager* manager = self.Get()) manager->FacebookAuthCallback(outcome, error);
    });
}

void LoginManager::FacebookAuthCallback(LoginOutcome outcome, const std::string& error) {
    switch (outcome) {
        case LoginOutcome::SocialCancelled:
            engine::Log::Info("Login Canceled");
            return;
        case LoginOutcome::Failed:
            engine::Log::Error("Error logging in");
            if (!error.empty()) engine::Log::Error(error);
            return;
        case LoginOutcome::Cancelled:
            engine::Log::Info("Canceled");
            return;
        case LoginOutcome::Succeeded:
            engine::Log::Info("Login succeeded");
            OnLoggedIn.Raise();
            return;
    }
}

void LoginManager::Logout() { Online::Get().Logout(); }

}  // namespace Velmar::FirebaseIntegration
