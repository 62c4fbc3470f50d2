// LeaderBoardView: the menu's leaderboard panel, opened from its round button in the menu's
// row of icon buttons.
//
// Object paths (from the shared canvas), for scripts and tools:
//   CanvasBoth/LeaderBoardView/LeaderBoardPanelOpenButton       the round button in the menu's row
//   LeaderBoardView/LeaderBoardPanelTransform                   the panel (scale 0 shut, 1 open)
//   LeaderBoardView/LeaderBoardPanelCloseButton                 close
//   LeaderBoardView/FacebookLogin                               the login prompt (signed out)
//   LeaderBoardView/FacebookLoginButton                         sign in
//   LeaderBoardView/OfflineNotice                               instead of the prompt with no server
//   LeaderBoardView/Panel                                       the tables (signed in)
//   LeaderBoardView/FacebookLogoutButton                        sign out
//   LeaderBoardView/GenelScoreButton, .../FriendScoreButton     the two tabs
//   LeaderBoardView/GenelScorePage, .../FriendScorePage         their pages
//   LeaderBoardView/GenelScoreContent                           the top-ten rows, in order
//   LeaderBoardView/FriendScoreContent                          the friends' rows (the player's too)
//   LeaderBoardView/Loading                                     shown while the table loads
//   LeaderBoardView/OwnRow/NonTopPerson                         the player's row below the top ten
// Each row (GameResources/MenuState/LeaderBoardMVC/PersonDisplay) holds IndexText (the place),
// NameText, ScoreText and BackgroundBarImage (sprite "player_bar" on the player's row).
//
// Signed out it shows the login prompt; signed in, the tables: the all-players page (the top
// ten and, when the player is below them, the own row with the player's real place) and the
// friends page (the friends and the player, by score). Both load each time the panel opens
// and after each sign-in; the friends page again when its tab is chosen. An answer that
// arrives after a newer load began is dropped, so a table never shows two loads' rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/Online/leaderboard.h"
#include "game/UI/LeaderBoard/person_display.h"

namespace engine {
template <class T>
class FieldList;
class SceneObject;
class Transform;
}  // namespace engine

namespace ToviRunner::UI {

class LeaderBoardModel;

class LeaderBoardView : public engine::Component {
public:
    static constexpr float STORE_OPEN_DURATION = 0.5f;
    static constexpr float STORE_CLOSE_DURATION = 0.2f;
    static constexpr float TAB_DURATION = 0.2f;
    static constexpr float TAB_IDLE_SCALE = 0.8f;
    static constexpr int TOP_AMOUNT = 10;
    // Space between two rows of a list, in canvas units.
    static constexpr float ROW_SPACING = 4;
    // The friends tab's button: the template binds it by this name.
    static constexpr const char* FRIEND_SCORE_BUTTON = "FriendScoreButton";

    static void Reflect(engine::FieldList<LeaderBoardView>& f);

    LeaderBoardModel* Model = nullptr;

    // Panel shut, background off, the all-players tab chosen.
    void Initialize();

    void OnClickLeaderBoardPanelOpenButton();
    void OnClickLeaderBoardPanelCloseButton();
    void OnClickGenelScoreButton();
    void OnClickFriendScoreButton();
    void OnClickFacebookLoginButton();
    void OnClickFacebookLogoutButton();

    // Shows the login prompt (or, with no server, the offline notice) or the tables.
    void CheckLoggedIn();
    void UpdateUIAfterLogin() { CheckLoggedIn(); }
    void LoadLeaderboards();
    void ClearLeaderboards();
    // Hides the login button and closes the panel.
    void Close();

    bool IsOpen() const { return _open; }
    engine::Button* OpenButton() const { return _leaderBoardPanelOpenButton.Get(); }
    engine::Transform* PanelTransform() const { return _leaderBoardPanelTransform.Get(); }
    engine::Transform* GenelScoreContent() const { return _genelScoreContent.Get(); }
    engine::Transform* FriendScoreContent() const { return _friendScoreContent.Get(); }
    MVCs::MenuState::LeaderBoardMVC::PersonDisplay* NonTopPerson() const { return _nonTopPerson.Get(); }
    engine::SceneObject* Loading() const { return _loading.Get(); }

    void Start() override;
    void OnDestroy() override;
    void Summarize(nlohmann::ordered_json& out) const override { out["open"] = _open; }

private:
    void ShowTabs(bool genel);
    void LoadFriends();
    void ClearContent(const engine::Handle<engine::Transform>& content);
    void AddRows(engine::Transform& content, const std::vector<::FirebaseIntegration::LeaderboardEntry>& entries,
                 bool skipPlayer);
    void ShowLeaderboard(const std::vector<::FirebaseIntegration::LeaderboardEntry>& entries);
    void ShowFriends(const std::vector<::FirebaseIntegration::LeaderboardEntry>& entries);
    void SetActive(const engine::Handle<engine::SceneObject>& object, bool active);

    engine::Handle<engine::Transform> _leaderBoardPanelTransform;
    engine::Handle<engine::Button> _leaderBoardPanelOpenButton;
    engine::Handle<engine::Button> _leaderBoardPanelCloseButton;
    engine::Handle<engine::Button> _genelScoreButton;
    engine::Handle<engine::Button> _facebookLoginButton;
    engine::Handle<engine::Button> _facebookLogoutButton;
    engine::Handle<engine::SceneObject> _genelScorePage;
    engine::Handle<engine::SceneObject> _friendScorePage;
    engine::Handle<engine::SceneObject> _loading;
    engine::Handle<engine::Transform> _genelScoreContent;
    engine::Handle<engine::Transform> _friendScoreContent;
    engine::Handle<engine::SceneObject> _facebookLogin;
    engine::Handle<engine::SceneObject> _panel;
    engine::Handle<engine::Image> _panelBackgroundImage;
    engine::Handle<engine::RectTransform> _genelScoreRect;
    engine::Handle<engine::RectTransform> _friendScoreRect;
    engine::Handle<MVCs::MenuState::LeaderBoardMVC::PersonDisplay> _nonTopPerson;
    // The row template (a resource path) copied for every row of a list.
    std::string _person;
    // Shown in place of the login prompt when no server is configured.
    engine::Handle<engine::SceneObject> _offlineNotice;

    engine::Tween _panelTween;
    engine::Tween _genelTabTween;
    engine::Tween _friendTabTween;
    engine::Connection _loggedIn;
    uint64_t _loads = 0;
    uint64_t _friendLoads = 0;
    bool _open = false;
};

}  // namespace ToviRunner::UI
