// PersonDisplay: one row of the leaderboard panel: place, name, score, and the player's own
// bar on the signed-in player's row.
//
// The place is the row's position in its list (1 to 10); the own row below the top ten,
// which sits in no list, shows the player's place in the whole table as the server reports
// it ("-" while the server has not said).
#pragma once

#include <string>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"
#include "game/Online/leaderboard.h"

namespace engine {
template <class T>
class FieldList;
}

namespace MVCs::MenuState::LeaderBoardMVC {

class PersonDisplay : public engine::Component {
public:
    static void Reflect(engine::FieldList<PersonDisplay>& f);

    const ::FirebaseIntegration::LeaderboardEntry& GetLeaderboardEntry() const { return _entry; }
    // Stores the entry and shows it.
    void SetLeaderboardEntry(const ::FirebaseIntegration::LeaderboardEntry& entry);
    void UpdateUI();

    // The place text the row shows for `entry`.
    static std::string PlaceText(const ::FirebaseIntegration::LeaderboardEntry& entry);

    void Summarize(nlohmann::ordered_json& out) const override;

private:
    ::FirebaseIntegration::LeaderboardEntry _entry;
    engine::Handle<engine::Text> _nameText;
    engine::Handle<engine::Text> _scoreText;
    engine::Handle<engine::Image> _picture;
    engine::Handle<engine::Text> _indexText;
    std::string _playerBar;
    engine::Handle<engine::Image> _backgroundBarImage;
};

}  // namespace MVCs::MenuState::LeaderBoardMVC
