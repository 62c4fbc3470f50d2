/*
 * Runs the boosts panel: opening and closing it, choosing a kind and buying one piece of it.
 * Start() wires the panel's buttons and each boost button, then has the boost buttons show
 * themselves, and the selected one answers through SetBoostInfo with what the panel should
 * display. A purchase is carried out by the boost button of the current kind, and its new gold
 * total travels back through this view to the view's own listeners. The buy button's sprite is
 * worked out again from the stored gold after each of these steps.
 */
#include "game/UI/Boosts/boosts_view.h"

#include "engine/assets/field_codec.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "game/Data/player_records.h"
#include "game/Sound/sound_manager.h"

namespace ToviRunner::UI {

namespace {

void PlayButtonSound() {
    if (Sound::SoundManager* sound = Sound::SoundManager::Instance()) sound->PlaySfxSound(Sound::SFXSoundType::Button);
}

// Clears the button's earlier listeners before adding `Handler`, so running Start() again doesn't
// make one click act twice.
template <auto Handler>
void Listen(const engine::Handle<engine::Button>& button, BoostsView* view) {
    if (engine::Button* b = button.Get()) {
        b->OnClick.Clear();
        b->OnClick.Add<Handler>(view);
    }
}

void SetText(const engine::Handle<engine::Text>& text, std::string value) {
    if (engine::Text* t = text.Get()) t->SetText(std::move(value));
}

}  // namespace

void BoostsView::Reflect(engine::FieldList<BoostsView>& f) {
    f.Field("_boostsPanelTransform", &BoostsView::_boostsPanelTransform)
        .Field("_boostsPanelOpenButton", &BoostsView::_boostsPanelOpenButton)
        .Field("_boostsPanelOpenImage", &BoostsView::_boostsPanelOpenImage)
        .Field("_boostsPanelOpenText", &BoostsView::_boostsPanelOpenText)
        .Field("_boostsPanelCloseButton", &BoostsView::_boostsPanelCloseButton)
        .Field("_boostsBuyButton", &BoostsView::_boostsBuyButton)
        .Field("_boostsBuyPriceText", &BoostsView::_boostsBuyPriceText)
        .Field("_boostDescriptionText", &BoostsView::_boostDescriptionText)
        .Field("_boostTitleText", &BoostsView::_boostTitleText)
        .Field("_boostImage", &BoostsView::_boostImage)
        .Field("_boostsButtonArray", &BoostsView::_boostsButtonArray)
        .Field("_boostsBuyButtonImage", &BoostsView::_boostsBuyButtonImage)
        .Field("_buyActiveSprite", &BoostsView::_buyActiveSprite)
        .Field("_buyPassiveSprite", &BoostsView::_buyPassiveSprite);
}

void BoostsView::Summarize(nlohmann::ordered_json& out) const {
    out["open"] = _isOpen;
    out["boostType"] = static_cast<int32_t>(_currentBoostType);
}

void BoostsView::Start() {
    Listen<&BoostsView::OnClickBoostsPanelOpenButton>(_boostsPanelOpenButton, this);
    Listen<&BoostsView::OnClickBoostsPanelCloseButton>(_boostsPanelCloseButton, this);
    Listen<&BoostsView::OnClickBoostsBuyButton>(_boostsBuyButton, this);
    // Has to come before the list is cleared: the list is the only record of which boost buttons
    // this view is connected to.
    Unsubscribe();
    _boostsList.clear();
    for (const engine::Handle<engine::Button>& handle : _boostsButtonArray) {
        engine::Button* button = handle.Get();
        Boosts* boosts = button ? button->GetSceneObject().GetComponent<Boosts>() : nullptr;
        // Entries without a button or without a Boosts component are left out, so the list holds
        // just what was connected.
        if (!boosts) continue;
        _boostsList.emplace_back(boosts);
        button->OnClick.Clear();
        // A click goes from the button to Boosts::OnClicked, which raises Clicked with its kind,
        // and so arrives at OnClickBoostsButton.
        button->OnClick.Add<&Boosts::OnClicked>(boosts);
        boosts->Clicked.Add<&BoostsView::OnClickBoostsButton>(this);
        boosts->SetBoostInfo.Add<&BoostsView::OnSetBoostInfo>(this);
        boosts->UpdateTotalGold.Add<&BoostsView::OnUpdateTotalGold>(this);
    }
    // Whichever of the buttons started before this view, the selected one is shown now.
    for (const engine::Handle<Boosts>& boosts : _boostsList)
        if (Boosts* b = boosts.Get()) b->Show();
    // Needed even after the Show() calls, because with no kind selected none of them raises
    // SetBoostInfo and the sprite would not be set.
    ShowBuyLook();
}

void BoostsView::OnDestroy() { Unsubscribe(); }

void BoostsView::Unsubscribe() {
    for (const engine::Handle<Boosts>& handle : _boostsList) {
        Boosts* boosts = handle.Get();
        if (!boosts) continue;
        boosts->Clicked.Remove<&BoostsView::OnClickBoostsButton>(this);
        boosts->SetBoostInfo.Remove<&BoostsView::OnSetBoostInfo>(this);
        boosts->UpdateTotalGold.Remove<&BoostsView::OnUpdateTotalGold>(this);
    }
}

void BoostsView::Initialize() {
    // A scale animation still running would go on changing the scale after it is set to zero here.
    _panelTween.Kill();
    if (engine::Transform* panel = _boostsPanelTransform.Get()) panel->SetLocalScale({0, 0, 0});
    _isOpen = false;
    SetOpenLook(true);
}

// Hides or shows the open button's image and text while the panel takes its place; the button
// component itself is not touched.
void BoostsView::SetOpenLook(bool shown) {
    if (engine::Image* image = _boostsPanelOpenImage.Get()) image->SetEnabled(shown);
    if (engine::Text* text = _boostsPanelOpenText.Get()) text->SetEnabled(shown);
}

void BoostsView::OnClickBoostsPanelOpenButton() {
    PlayButtonSound();
    OpenPanel();
}

void BoostsView::OnClickBoostsPanelCloseButton() {
    PlayButtonSound();
    ClosePanel();
}

void BoostsView::OpenPanel() {
    // Stops a closing animation that is still under way, so that two tweens don't pull the scale
    // in opposite directions.
    _panelTween.Kill();
    if (engine::Transform* panel = _boostsPanelTransform.Get())
        _panelTween = engine::Tweens::Scale(*panel, 1.0f, BOOSTS_OPEN_DURATION).SetEase(engine::Ease::OutBack);
    SetOpenLook(false);
    _isOpen = true;
    // Gold may have changed while the panel was closed, so the buy button is judged again at each
    // opening.
    ShowBuyLook();
    OpenBoostsPanelCamera.Raise();
}

void BoostsView::ClosePanel() {
    _panelTween.Kill();
    if (engine::Transform* panel = _boostsPanelTransform.Get())
        _panelTween = engine::Tweens::Scale(*panel, 0.0f, BOOSTS_CLOSE_DURATION).SetEase(engine::Ease::InBack);
    SetOpenLook(true);
    _isOpen = false;
    // Raised last, when the look and the open flag already say closed.
    CloseBoostsPanelCamera.Raise();
}

void BoostsView::OnClickBoostsButton(Data::BoostType boostType) {
    PlayButtonSound();
    // Handles are copied first: a Select raises SetBoostInfo, which may reach any code.
    const std::vector<engine::Handle<Boosts>> list = _boostsList;
    for (const engine::Handle<Boosts>& handle : list) {
        Boosts* boosts = handle.Get();
        if (!boosts) continue;
        // Select() stores the choice and raises SetBoostInfo, which refreshes the panel through
        // OnSetBoostInfo; Deselect() only resets the other buttons' looks.
        if (boosts->BoostType() == boostType)
            boosts->Select();
        else
            boosts->Deselect();
    }
}

void BoostsView::OnSetBoostInfo(const BoostInfo& boostInfo) {
    _currentBuyPrice = boostInfo.BoostPrice;
    SetText(_boostsBuyPriceText, std::to_string(_currentBuyPrice));
    if (engine::Image* image = _boostImage.Get()) image->SetSprite(boostInfo.BoostSprite);
    SetText(_boostDescriptionText, boostInfo.BoostDescription);
    SetText(_boostTitleText, boostInfo.Title);
    _currentBoostType = boostInfo.BoostType;
    // Set before ShowBuyLook(), which from now on uses the price just taken over instead of
    // searching the buttons for one.
    _hasSelection = true;
    ShowBuyLook();
}

// The passive sprite doesn't block the click. IncreaseBoostAmount checks the stored gold itself
// and refuses a purchase it can't cover, so its result isn't needed here.
void BoostsView::OnClickBoostsBuyButton() {
    PlayButtonSound();
    const std::vector<engine::Handle<Boosts>> list = _boostsList;
    for (const engine::Handle<Boosts>& handle : list)
        if (Boosts* boosts = handle.Get(); boosts && boosts->BoostType() == _currentBoostType)
            boosts->IncreaseBoostAmount(1);
    // With 300 gold and a price of 200 the first purchase leaves 100, and the sprite turns passive
    // here.
    ShowBuyLook();
}

void BoostsView::OnUpdateTotalGold(int currentTotalGold) {
    UpdateTotalGold.Raise(currentTotalGold);
}

// Affects only whether the open button can be pressed; a panel that is already open stays open.
void BoostsView::BoostOpenPanelStatus(bool status) {
    if (engine::Button* open = _boostsPanelOpenButton.Get()) open->SetInteractable(status);
}

void BoostsView::ShowBuyLook() {
    engine::Image* image = _boostsBuyButtonImage.Get();
    // With no active sprite authored, the buy button keeps the image it has.
    if (!image || _buyActiveSprite.empty()) return;
    int32_t price = _currentBuyPrice;
    if (!_hasSelection) {
        // Nothing chosen yet: the button buys the current kind at its stored price.
        for (const engine::Handle<Boosts>& handle : _boostsList)
            if (Boosts* b = handle.Get(); b && b->BoostType() == _currentBoostType && b->HasInfo())
                price = b->Info().BoostPrice;
    }
    // Gold equal to the price is enough, as in IncreaseBoostAmount: 200 gold at a price of 200
    // shows the active sprite, 199 the passive one.
    const bool affordable = engine::Store::Get().GetInt(Data::TOTAL_GOLDS_AMOUNT_KEY) >= price;
    image->SetSprite(affordable ? _buyActiveSprite : _buyPassiveSprite);
}

}  // namespace ToviRunner::UI
