/*
 * Runs the leaderboard panel: it opens and shuts it with scale tweens, switches the two tabs,
 * picks the signed-in or signed-out content and fills the lists. Start wires the buttons and the
 * login event, Initialize sets the shut state, and the click handlers do the rest. Opening checks
 * the sign-in, then requests both tables; the answers come back through callbacks that build rows
 * from a template. Two counters, one for each table, mark the newest request, so an older answer
 * is ignored. Rows are thrown away and made anew for each load.
 */
#include "game/UI/LeaderBoard/leader_board_view.h"

#include "engine/assets/field_codec.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/Environment/panel_motion.h"
#include "game/Online/login_manager.h"
#include "game/Online/online_backend.h"

namespace ToviRunner::UI {

namespace {

using ::FirebaseIntegration::LeaderboardEntry;
using MVCs::MenuState::LeaderBoardMVC::PersonDisplay;
using Velmar::FirebaseIntegration::LoginManager;

// Binds a member function, chosen at compile time, to a button. By default the listeners already
// on the button are cleared first, so the handler becomes the only one; keepTemplateListeners adds
// it beside them, as Start does for the login button.
template <auto Handler>
void Listen(engine::Button* button, LeaderBoardView* view, bool keepTemplateListeners = false) {
    if (!button) return;
    if (!keepTemplateListeners) button->OnClick.Clear();
    button->OnClick.Add<Handler>(view);
}

// Searches depth first and returns the first match. An object with the right name but no Button
// does not end the search: its own children are looked through next. The starting transform itself
// is not tested.
engine::Button* FindButton(const engine::Transform& at, const char* name) {
    for (engine::Transform* child : at.Children()) {
        if (child->GetSceneObject().Name() == name)
            if (auto* button = child->GetSceneObject().GetComponent<engine::Button>()) return button;
        if (engine::Button* found = FindButton(*child, name)) return found;
    }
    return nullptr;
}

// Loading needs both an access token and a user, whereas CheckLoggedIn chooses what to show from
// the user alone.
bool SignedIn() {
    const ::FirebaseIntegration::IOnlineBackend& backend = ::FirebaseIntegration::Online::Get();
    return backend.HasAccessToken() && backend.CurrentUser();
}

}  // namespace

void LeaderBoardView::Reflect(engine::FieldList<LeaderBoardView>& f) {
    f.Field("_leaderBoardPanelTransform", &LeaderBoardView::_leaderBoardPanelTransform)
        .Field("_leaderBoardPanelOpenButton", &LeaderBoardView::_leaderBoardPanelOpenButton)
        .Field("_leaderBoardPanelCloseButton", &LeaderBoardView::_leaderBoardPanelCloseButton)
        .Field("_genelScoreButton", &LeaderBoardView::_genelScoreButton)
        .Field("_facebookLoginButton", &LeaderBoardView::_facebookLoginButton)
        .Field("_facebookLogoutButton", &LeaderBoardView::_facebookLogoutButton)
        .Field("_genelScorePage", &LeaderBoardView::_genelScorePage)
        .Field("_friendScorePage", &LeaderBoardView::_friendScorePage)
        .Field("_loading", &LeaderBoardView::_loading)
        .Field("_genelScoreContent", &LeaderBoardView::_genelScoreContent)
        .Field("_friendScoreContent", &LeaderBoardView::_friendScoreContent)
        .Field("_facebookLogin", &LeaderBoardView::_facebookLogin)
        .Field("_panel", &LeaderBoardView::_panel)
        .Field("_panelBackgroundImage", &LeaderBoardView::_panelBackgroundImage)
        .Field("_genelScoreRect", &LeaderBoardView::_genelScoreRect)
        .Field("_friendScoreRect", &LeaderBoardView::_friendScoreRect)
        .Field("_nonTopPerson", &LeaderBoardView::_nonTopPerson)
        .Field("_person", &LeaderBoardView::_person)
        .Field("_offlineNotice", &LeaderBoardView::_offlineNotice);
}

void LeaderBoardView::Start() {
    Listen<&LeaderBoardView::OnClickGenelScoreButton>(_genelScoreButton.Get(), this);
    Listen<&LeaderBoardView::OnClickLeaderBoardPanelOpenButton>(_leaderBoardPanelOpenButton.Get(), this);
    Listen<&LeaderBoardView::OnClickLeaderBoardPanelCloseButton>(_leaderBoardPanelCloseButton.Get(), this);
    Listen<&LeaderBoardView::OnClickFacebookLoginButton>(_facebookLoginButton.Get(), this, true);
    Listen<&LeaderBoardView::OnClickFacebookLogoutButton>(_facebookLogoutButton.Get(), this);
    // The friends tab is bound by the template's name for it; no field holds it.
    Listen<&LeaderBoardView::OnClickFriendScoreButton>(FindButton(GetTransform(), FRIEND_SCORE_BUTTON), this);
    // Drops an earlier subscription first, so that running Start again cannot leave two; with no
    // login manager the connection simply stays empty.
    _loggedIn.Disconnect();
    if (LoginManager* login = LoginManager::Instance())
        _loggedIn = login->OnLoggedIn.Add<&LeaderBoardView::UpdateUIAfterLogin>(this);
}

// Without this the login event could still call into a view that is gone.
void LeaderBoardView::OnDestroy() { _loggedIn.Disconnect(); }

void LeaderBoardView::SetActive(const engine::Handle<engine::SceneObject>& object, bool active) {
    if (engine::SceneObject* o = object.Get()) o->SetActive(active);
}

void LeaderBoardView::Initialize() {
    if (engine::Transform* panel = _leaderBoardPanelTransform.Get()) Environment::ShutPanel(_panelTween, *panel);
    if (engine::Image* background = _panelBackgroundImage.Get()) background->SetEnabled(false);
    _open = false;
    // Picks the tab through its click handler, which only switches pages and requests nothing;
    // loading waits until the panel is opened.
    OnClickGenelScoreButton();
}

void LeaderBoardView::OnClickLeaderBoardPanelOpenButton() {
    // Runs before the panel grows, so the prompt, the notice or the tables are already chosen when
    // it comes into sight.
    CheckLoggedIn();
    if (engine::Transform* panel = _leaderBoardPanelTransform.Get()) {
        // A close may still be running; it is stopped so that two tweens do not pull the same
        // scale in different directions.
        _panelTween.Kill();
        _panelTween = engine::Tweens::Scale(*panel, 1.0f, STORE_OPEN_DURATION).SetEase(engine::Ease::OutBack);
    }
    // The open button stays disabled until the close handler enables it again, so one opening
    // cannot be started on top of another.
    if (engine::Button* open = _leaderBoardPanelOpenButton.Get()) open->SetInteractable(false);
    if (engine::Image* background = _panelBackgroundImage.Get()) background->SetEnabled(true);
    _open = true;
    LoadLeaderboards();
}

// Undoes what opening did, but leaves running requests alone: their answers still fill the lists
// of the shut panel, and the next load clears those rows.
void LeaderBoardView::OnClickLeaderBoardPanelCloseButton() {
    if (engine::Transform* panel = _leaderBoardPanelTransform.Get()) {
        _panelTween.Kill();
        _panelTween = engine::Tweens::Scale(*panel, 0.0f, STORE_CLOSE_DURATION).SetEase(engine::Ease::InBack);
    }
    if (engine::Button* open = _leaderBoardPanelOpenButton.Get()) open->SetInteractable(true);
    if (engine::Image* background = _panelBackgroundImage.Get()) background->SetEnabled(false);
    _open = false;
}

void LeaderBoardView::Close() {
    if (engine::Button* login = _facebookLoginButton.Get()) login->GetSceneObject().SetActive(false);
    OnClickLeaderBoardPanelCloseButton();
}

void LeaderBoardView::ShowTabs(bool genel) {
    _genelTabTween.Kill();
    _friendTabTween.Kill();
    if (engine::RectTransform* tab = _genelScoreRect.Get())
        _genelTabTween = engine::Tweens::Scale(tab->GetTransform(), genel ? 1.0f : TAB_IDLE_SCALE, TAB_DURATION)
                             .SetEase(engine::Ease::OutBack);
    if (engine::RectTransform* tab = _friendScoreRect.Get())
        _friendTabTween = engine::Tweens::Scale(tab->GetTransform(), genel ? TAB_IDLE_SCALE : 1.0f, TAB_DURATION)
                              .SetEase(engine::Ease::OutBack);
    SetActive(_genelScorePage, genel);
    SetActive(_friendScorePage, !genel);
}

void LeaderBoardView::OnClickGenelScoreButton() { ShowTabs(true); }

void LeaderBoardView::OnClickFriendScoreButton() {
    ShowTabs(false);
    LoadFriends();
}

void LeaderBoardView::OnClickFacebookLoginButton() {
    if (LoginManager* login = LoginManager::Instance()) login->FacebookLogin();
}

void LeaderBoardView::OnClickFacebookLogoutButton() {
    if (LoginManager* login = LoginManager::Instance()) login->Logout();
    // Comes after Logout because it reads the current user again to decide what to show.
    CheckLoggedIn();
}

// Exactly one of the prompt, the notice and the tables is switched on. A current user brings up
// the tables whatever Configured says; without one, Configured decides between prompt and notice.
void LeaderBoardView::CheckLoggedIn() {
    const bool signedIn = ::FirebaseIntegration::Online::Get().CurrentUser() != nullptr;
    // With no server there is nobody to sign in to: a notice says so instead of the prompt.
    const bool offline = !::FirebaseIntegration::Online::Get().Configured();
    SetActive(_facebookLogin, !signedIn && !offline);
    SetActive(_offlineNotice, !signedIn && offline);
    SetActive(_panel, signedIn);
    if (engine::Button* logout = _facebookLogoutButton.Get()) logout->GetSceneObject().SetActive(signedIn);
}

void LeaderBoardView::LoadLeaderboards() {
    // Signed out, it leaves before touching the rows, the counters or the loading sign.
    if (!SignedIn()) return;
    SetActive(_loading, true);
    ClearLeaderboards();
    // Each request remembers its own number. If request 1 is still out when request 2 starts,
    // _loads is 2, so the answer carrying 1 fails the comparison in the callback.
    const uint64_t load = ++_loads;
    // The callback may run after the view is destroyed, so it captures a handle to look up then,
    // not a bare this.
    engine::Handle<LeaderBoardView> self(this);
    ::FirebaseIntegration::Leaderboard::GetLeaderboard(
        [self, load](std::vector<LeaderboardEntry> entries) {
            LeaderBoardView* view = self.Get();
            if (view && !view->IsDestroyPending() && view->_loads == load) view->ShowLeaderboard(entries);
        },
        TOP_AMOUNT);
    LoadFriends();
}

void LeaderBoardView::LoadFriends() {
    if (!SignedIn()) return;
    ClearContent(_friendScoreContent);
    // Counted apart from _loads, so choosing the friends tab during a full load does not discard
    // the all-players answer.
    const uint64_t load = ++_friendLoads;
    engine::Handle<LeaderBoardView> self(this);
    ::FirebaseIntegration::Leaderboard::GetFriendsLeaderboard(true, [self, load](std::vector<LeaderboardEntry> entries) {
        LeaderBoardView* view = self.Get();
        if (view && !view->IsDestroyPending() && view->_friendLoads == load) view->ShowFriends(entries);
    });
}

void LeaderBoardView::ClearContent(const engine::Handle<engine::Transform>& content) {
    engine::Transform* parent = content.Get();
    if (!parent) return;
    for (engine::Transform* child : parent->Children()) {
        engine::SceneObject& row = child->GetSceneObject();
        // LoadLeaderboards clears the friends list and then LoadFriends clears it again in the
        // same frame, so rows already marked are met a second time and passed over.
        if (row.IsDestroyPending()) continue;
        // Gone from sight now; the object itself goes at the end of the frame.
        row.SetActive(false);
        GetScene().Destroy(&row);
    }
}

void LeaderBoardView::ClearLeaderboards() {
    ClearContent(_genelScoreContent);
    ClearContent(_friendScoreContent);
}

// Copies the row template once for each entry and stacks the copies in entry order. With
// skipPlayer set, the player's entry gets no row and leaves no gap, because row counts only the
// copies made.
void LeaderBoardView::AddRows(engine::Transform& content, const std::vector<LeaderboardEntry>& entries,
                              bool skipPlayer) {
    int row = 0;
    for (const LeaderboardEntry& entry : entries) {
        if (skipPlayer && entry.IsPlayer) continue;
        engine::SceneObject* copy = engine::Resources::Instantiate(GetScene(), _person, &content);
        if (!copy) return;  // an authoring error, logged by the load
        if (auto* rect = copy->GetComponent<engine::RectTransform>()) {
            // With a size delta of 60 the stride is 60 + 4 = 64, which puts the rows at y 0, -64,
            // -128 and so on; x keeps the template's value.
            const float stride = rect->SizeDelta().y + ROW_SPACING;
            rect->SetAnchoredPosition({rect->AnchoredPosition().x, -stride * static_cast<float>(row)});
        }
        if (auto* person = copy->GetComponent<PersonDisplay>()) person->SetLeaderboardEntry(entry);
        ++row;
    }
}

void LeaderBoardView::ShowLeaderboard(const std::vector<LeaderboardEntry>& entries) {
    SetActive(_loading, false);
    // The top ten and one more: the last is the player's own entry from below the list.
    const bool ownRow = entries.size() == static_cast<size_t>(TOP_AMOUNT) + 1;
    // Points into entries, so it is good only during this call. If several entries were marked as
    // the player's, the last would win.
    const LeaderboardEntry* player = nullptr;
    for (const LeaderboardEntry& entry : entries)
        if (entry.IsPlayer) player = &entry;
    // With 11 entries, the player's last, ten rows go in the list and the eleventh goes to the own
    // row below. With 10 entries and the player fourth, ownRow is false and all ten are listed,
    // the player among them.
    if (engine::Transform* content = _genelScoreContent.Get()) AddRows(*content, entries, ownRow);
    PersonDisplay* own = _nonTopPerson.Get();
    engine::Transform* ownParent = own ? own->GetTransform().Parent() : nullptr;
    // The parent is switched rather than the row itself, so whatever else sits in that holder is
    // shown and hidden with it.
    if (ownParent) ownParent->GetSceneObject().SetActive(ownRow && player);
    if (ownRow && player && own) {
        own->SetLeaderboardEntry(*player);
        engine::Log::Info(std::to_string(player->Score));
    }
}

void LeaderBoardView::ShowFriends(const std::vector<LeaderboardEntry>& entries) {
    // The player is not skipped here, since this page has no separate own row.
    if (engine::Transform* content = _friendScoreContent.Get()) AddRows(*content, entries, false);
}

}  // namespace ToviRunner::UI
