// BackgroundView: the menu's 3D scene behind the panels (the Hero standing on the track,
// seen by the menu's own camera), the camera set-up shown instead while the boosts panel is
// open, and the two dialogs the menu shows by itself, on a canvas above every panel:
//
//   first-open notice  while "FirstOpen" is 1: the privacy notice with links to the privacy
//                      policy and the personal-data notice; accepting stores 0, for good.
//   rating dialog      while "Rated" is below 0 and "IsRated" is 0 (after the fourth return
//                      from a finished run): five stars. One to three stars close it; four or
//                      five show the follow-up, whose yes opens the store page. Any star
//                      stores "IsRated" 1; "Not now" closes it and it comes back next menu.
//
// The dialogs open and close with the menu's panel motion (their cards scale in and out);
// a shown dialog covers the screen with a dim backdrop that takes the taps meant for what
// is below it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"

namespace engine {
template <class T>
class FieldList;
class SceneObject;
class Transform;
}  // namespace engine

namespace ToviRunner::Environment {

class BackgroundModel;

class BackgroundView : public engine::Component {
public:
    static constexpr int32_t STAR_COUNT = 5;
    // Stars from this index on (four and five stars) lead to the store page's follow-up.
    static constexpr int32_t POST_RATE_STAR_INDEX = 3;

    static void Reflect(engine::FieldList<BackgroundView>& f);

    BackgroundModel* Model = nullptr;

    // Environment shown, boosts camera hidden, each dialog shown if it is due.
    void Initialize();

    void AcceptButton();
    void OpenUrl(const std::string& url);
    void StarButton(int starIndex);
    void NoButton();
    void PostRateDialogYes();
    void PostRateDialogNo();
    void ShowPostRateDialog();
    void CloseRateDialogs();
    void Redirect();
    void OpenBoostsPanelCamera();
    void CloseBoostsPanelCamera();

    // The first-open panel's links.
    void OnClickPrivacyPolicyLink();
    void OnClickPersonalDataLink();

    bool PrivacyPanelShown() const;
    bool RatedPanelShown() const;
    bool PostRateDialogShown() const;
    engine::SceneObject* EnvironmentObject() const { return _environment.Get(); }
    engine::SceneObject* BoostsPanelCamera() const { return _boostsPanelCamera.Get(); }
    engine::Button* Star(int index) const;

    void Start() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    // A dialog opens: its object shows and its card scales in. It closes: the card scales
    // out and then the object hides.
    void ShowDialog(const engine::Handle<engine::SceneObject>& dialog, const engine::Handle<engine::Transform>& card,
                    engine::Tween& tween);
    void HideDialog(const engine::Handle<engine::SceneObject>& dialog, const engine::Handle<engine::Transform>& card,
                    engine::Tween& tween);
    void HideRatedPanel();
    void SendRateEvent(int32_t stars);
    void SendPostRateEvent(bool yes);

    template <int Index>
    void OnClickStar() { StarButton(Index); }
    template <int Index>
    void ListenStar() {
        if (Index >= static_cast<int>(_starsButton.size())) return;
        if (engine::Button* b = _starsButton[Index].Get()) {
            b->OnClick.Clear();
            b->OnClick.Add<&BackgroundView::OnClickStar<Index>>(this);
        }
    }

    engine::Handle<engine::SceneObject> _boostsPanelCamera;
    engine::Handle<engine::SceneObject> _environment;
    std::vector<engine::Handle<engine::Button>> _starsButton;
    std::string _selectSprite;
    std::string _deSelectSprite;
    engine::Handle<engine::SceneObject> _ratedPanel;
    engine::Handle<engine::SceneObject> postRateDialog;
    engine::Handle<engine::SceneObject> _privacyPanel;
    // The dialogs' buttons and cards.
    engine::Handle<engine::Transform> _privacyCard;
    engine::Handle<engine::Button> _acceptButton;
    engine::Handle<engine::Button> _privacyPolicyLinkButton;
    engine::Handle<engine::Button> _personalDataLinkButton;
    engine::Handle<engine::Transform> _ratedCard;
    engine::Handle<engine::Button> _noButton;
    engine::Handle<engine::Button> _postRateYesButton;
    engine::Handle<engine::Button> _postRateNoButton;

    engine::Tween _privacyTween;
    engine::Tween _ratedTween;
    engine::Tween _postRateTween;
};

}  // namespace ToviRunner::Environment
