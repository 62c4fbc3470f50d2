/*
 * Switches the menu between its environment and the boosts camera, and runs the privacy and rating
 * dialogs. Start wires the buttons; Initialize reads the player store to decide which of the two
 * dialogs appears. Accepting or rating writes back to the store, so the next Initialize decides
 * differently. Closing goes through HideDialog, which lets the card's tween finish before the
 * object goes inactive. Each dialog has its own tween, so moving one does not cancel another's
 * motion.
 */
#include "game/Environment/background_view.h"

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/core/url.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "game/Environment/link_settings.h"
#include "game/Environment/panel_motion.h"
#include "game/Managers/ga_event_manager.h"

namespace ToviRunner::Environment {

namespace {

// Clears OnClick before adding, so running it twice leaves one handler, and whatever was attached
// to the button earlier is dropped. A button that is not set is skipped.
template <auto Handler, class View>
void Listen(const engine::Handle<engine::Button>& button, View* view) {
    if (engine::Button* b = button.Get()) {
        b->OnClick.Clear();
        b->OnClick.Add<Handler>(view);
    }
}

bool Shown(const engine::Handle<engine::SceneObject>& object) {
    const engine::SceneObject* o = object.Get();
    return o && o->ActiveSelf();
}

void SetActive(const engine::Handle<engine::SceneObject>& object, bool active) {
    if (engine::SceneObject* o = object.Get()) o->SetActive(active);
}

}  // namespace

void BackgroundView::Reflect(engine::FieldList<BackgroundView>& f) {
    f.Field("_boostsPanelCamera", &BackgroundView::_boostsPanelCamera)
        .Field("_environment", &BackgroundView::_environment)
        .Field("_starsButton", &BackgroundView::_starsButton)
        .Field("_selectSprite", &BackgroundView::_selectSprite)
        .Field("_deSelectSprite", &BackgroundView::_deSelectSprite)
        .Field("_ratedPanel", &BackgroundView::_ratedPanel)
        .Field("postRateDialog", &BackgroundView::postRateDialog)
        .Field("_privacyPanel", &BackgroundView::_privacyPanel)
        .Field("_privacyCard", &BackgroundView::_privacyCard)
        .Field("_acceptButton", &BackgroundView::_acceptButton)
        .Field("_privacyPolicyLinkButton", &BackgroundView::_privacyPolicyLinkButton)
        .Field("_personalDataLinkButton", &BackgroundView::_personalDataLinkButton)
        .Field("_ratedCard", &BackgroundView::_ratedCard)
        .Field("_noButton", &BackgroundView::_noButton)
        .Field("_postRateYesButton", &BackgroundView::_postRateYesButton)
        .Field("_postRateNoButton", &BackgroundView::_postRateNoButton);
}

void BackgroundView::Start() {
    Listen<&BackgroundView::AcceptButton>(_acceptButton, this);
    Listen<&BackgroundView::OnClickPrivacyPolicyLink>(_privacyPolicyLinkButton, this);
    Listen<&BackgroundView::OnClickPersonalDataLink>(_personalDataLinkButton, this);
    Listen<&BackgroundView::NoButton>(_noButton, this);
    Listen<&BackgroundView::PostRateDialogYes>(_postRateYesButton, this);
    Listen<&BackgroundView::PostRateDialogNo>(_postRateNoButton, this);
    // A wrong count is only logged: with three entries ListenStar<3> and ListenStar<4> return at
    // once, with seven the last two get no click handler here.
    if (_starsButton.size() != STAR_COUNT)
        engine::Log::Error("BackgroundView: the rating dialog has " + std::to_string(_starsButton.size()) +
                           " stars instead of 5");
    ListenStar<0>();
    ListenStar<1>();
    ListenStar<2>();
    ListenStar<3>();
    ListenStar<4>();
}

void BackgroundView::Initialize() {
    SetActive(_environment, true);
    SetActive(_boostsPanelCamera, false);

    const engine::PlayerStore& store = engine::Store::Get();
    if (store.GetInt("FirstOpen") == 1)
        ShowDialog(_privacyPanel, _privacyCard, _privacyTween);
    else
        SetActive(_privacyPanel, false);

    // The follow-up starts hidden whatever the store says; StarButton opens it after a high
    // rating.
    SetActive(postRateDialog, false);
    // Both conditions are needed: with Rated at -1 and IsRated at 1 the dialog stays hidden, as it
    // does with both at 0.
    if (store.GetInt("Rated") < 0 && store.GetInt("IsRated") == 0)
        ShowDialog(_ratedPanel, _ratedCard, _ratedTween);
    else
        SetActive(_ratedPanel, false);
}

// Shuts the card to scale 0 before opening it, so the motion starts from nothing even if the card
// was left at full size or halfway through a close. Without a card the dialog simply appears.
void BackgroundView::ShowDialog(const engine::Handle<engine::SceneObject>& dialog,
                                const engine::Handle<engine::Transform>& card, engine::Tween& tween) {
    SetActive(dialog, true);
    if (engine::Transform* t = card.Get()) {
        ShutPanel(tween, *t);
        OpenPanel(tween, *t);
    }
}

// A dialog already hidden, or one with no card, is switched off at once and no tween starts. While
// a card shrinks, its object still counts as shown, so a second call restarts the 0.2 s close. The
// callback holds a copy of the handle, as it runs after this call has returned.
void BackgroundView::HideDialog(const engine::Handle<engine::SceneObject>& dialog,
                                const engine::Handle<engine::Transform>& card, engine::Tween& tween) {
    engine::Transform* t = card.Get();
    if (!t || !Shown(dialog)) {
        SetActive(dialog, false);
        return;
    }
    // The object hides once the card has shrunk away; its backdrop holds the taps till then.
    ClosePanel(tween, *t, [handle = dialog] { SetActive(handle, false); });
}

void BackgroundView::AcceptButton() {
    engine::Store::Get().SetInt("FirstOpen", 0);
    HideDialog(_privacyPanel, _privacyCard, _privacyTween);
}

// LinkAddress gives an empty string when the settings cannot be read, and then nothing opens.
void BackgroundView::OpenUrl(const std::string& url) {
    if (!url.empty()) engine::Url::Open(url);
}

void BackgroundView::OnClickPrivacyPolicyLink() { OpenUrl(LinkAddress(Link::PrivacyPolicy)); }

void BackgroundView::OnClickPersonalDataLink() { OpenUrl(LinkAddress(Link::PersonalDataNotice)); }

// Takes a zero-based index and reports a one-based count. Index 3 lights stars 0 to 3, opens the
// follow-up because it reaches POST_RATE_STAR_INDEX, and sends 4; index 2 lights three stars,
// closes the dialog and sends 3.
void BackgroundView::StarButton(int starIndex) {
    if (starIndex < 0 || starIndex >= STAR_COUNT) {
        engine::Log::Error("BackgroundView: no star " + std::to_string(starIndex));
        return;
    }
    // All stars are reset first, so a lower choice after a higher one does not leave the upper
    // stars lit.
    for (const engine::Handle<engine::Button>& star : _starsButton)
        if (engine::Button* b = star.Get())
            if (engine::Image* image = b->GetComponent<engine::Image>()) image->SetSprite(_deSelectSprite);
    for (int i = 0; i <= starIndex && i < static_cast<int>(_starsButton.size()); ++i)
        if (engine::Button* b = _starsButton[static_cast<size_t>(i)].Get())
            if (engine::Image* image = b->GetComponent<engine::Image>()) image->SetSprite(_selectSprite);
    if (starIndex >= POST_RATE_STAR_INDEX)
        ShowPostRateDialog();
    else
        CloseRateDialogs();
    SendRateEvent(starIndex + 1);
    // Needed for the follow-up branch, which has not stored it yet: answering no, or leaving the
    // menu without an answer, still counts as rated.
    engine::Store::Get().SetInt("IsRated", 1);
}

void BackgroundView::CloseRateDialogs() {
    engine::Store::Get().SetInt("IsRated", 1);
    HideRatedPanel();
}

// There is no separate card here: the dialog's own transform is scaled. The rating panel stays
// active meanwhile, and either answer closes that panel.
void BackgroundView::ShowPostRateDialog() {
    SetActive(postRateDialog, true);
    if (engine::SceneObject* dialog = postRateDialog.Get()) {
        ShutPanel(_postRateTween, dialog->GetTransform());
        OpenPanel(_postRateTween, dialog->GetTransform());
    }
}

void BackgroundView::PostRateDialogYes() {
    Redirect();
    SendPostRateEvent(true);
}

// IsRated is stored even when no address resolves and nothing opens.
void BackgroundView::Redirect() {
    HideRatedPanel();
    OpenUrl(LinkAddress(Link::StorePage));
    engine::Store::Get().SetInt("IsRated", 1);
}

// Does not write IsRated itself, as StarButton stored it when the follow-up opened.
void BackgroundView::PostRateDialogNo() {
    HideRatedPanel();
    SendPostRateEvent(false);
}

void BackgroundView::NoButton() { HideRatedPanel(); }

void BackgroundView::HideRatedPanel() { HideDialog(_ratedPanel, _ratedCard, _ratedTween); }

void BackgroundView::OpenBoostsPanelCamera() {
    SetActive(_environment, false);
    SetActive(_boostsPanelCamera, true);
}

void BackgroundView::CloseBoostsPanelCamera() {
    SetActive(_environment, true);
    SetActive(_boostsPanelCamera, false);
}

// Without an event manager the event is dropped and the dialog carries on.
void BackgroundView::SendRateEvent(int32_t stars) {
    if (Managers::GaEventManager* events = Managers::GaEventManager::Instance()) events->SendRateEvent(stars);
}

void BackgroundView::SendPostRateEvent(bool yes) {
    if (Managers::GaEventManager* events = Managers::GaEventManager::Instance()) events->SendPostRateEvent(yes);
}

bool BackgroundView::PrivacyPanelShown() const { return Shown(_privacyPanel); }
bool BackgroundView::RatedPanelShown() const { return Shown(_ratedPanel); }
bool BackgroundView::PostRateDialogShown() const { return Shown(postRateDialog); }

// Gives null for an index outside the list as well as for a button that is not set.
engine::Button* BackgroundView::Star(int index) const {
    return index >= 0 && index < static_cast<int>(_starsButton.size()) ? _starsButton[static_cast<size_t>(index)].Get()
                                                                        : nullptr;
}

void BackgroundView::Summarize(nlohmann::ordered_json& out) const {
    out["privacyPanel"] = PrivacyPanelShown();
    out["ratedPanel"] = RatedPanelShown();
    out["postRateDialog"] = PostRateDialogShown();
}

}  // namespace ToviRunner::Environment
