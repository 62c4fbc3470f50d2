// FirebaseRunner: after every sign-in, submits the stored high score and then has the
// leaderboard panel (when the menu shows one) clear its tables and load them again.
#pragma once

#include "engine/events/event.h"
#include "engine/scene/component.h"

namespace engine {
template <class T>
class FieldList;
}

namespace FirebaseIntegration {

class FirebaseRunner : public engine::Component {
public:
    static void Reflect(engine::FieldList<FirebaseRunner>&) {}

    void CheckHighscore();

    void Start() override;
    void OnDestroy() override;

private:
    engine::Connection _loggedIn;
};

}  // namespace FirebaseIntegration
