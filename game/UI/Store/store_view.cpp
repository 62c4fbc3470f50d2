/*
 * Runs the store sheet as a small state machine over an open flag and two tabs. Start wires the
 * buttons and the boosts panel's event, Initialize puts everything in the shut state, and from
 * then on the click handlers do the work. Opening goes through the upgrade tab's own handler,
 * while the boosts page announces itself by event and the view then hides the upgrade page. One
 * tween member serves both opening and closing, so each new scale change first kills the one
 * before.
 */
#include "game/UI/Store/store_view.h"

#include "engine/assets/field_codec.h"
#include "engine/scene/scene_object.h"
#include "game/Core/state_type.h"
#include "game/UI/Boosts/boosts_view.h"
#include "game/UI/Store/store_model.h"

namespace ToviRunner::UI {

namespace {

template <auto Handler>
void Listen(const engine::Handle<engine::Button>& button, StoreView* view) {
    if (engine::Button* b = button.Get()) {
        // Clear removes every handler on the button, including ones added elsewhere, so Start can
        // run again without a click firing twice. A handler from other code has to be added after
        // Start to survive.
        b->OnClick.Clear();
        b->OnClick.Add<Handler>(view);
    }
}

}  // namespace

void StoreView::Reflect(engine::FieldList<StoreView>& f) {
    f.Field("_storePanelTransform", &StoreView::_storePanelTransform)
        .Field("_storePanelOpenButton", &StoreView::_storePanelOpenButton)
        .Field("_storePanelCloseButton", &StoreView::_storePanelCloseButton)
        .Field("_upgradeTabButton", &StoreView::_upgradeTabButton)
        .Field("_upgradeTabCanvas", &StoreView::_upgradeTabCanvas)
        .Field("_upgradePage", &StoreView::_upgradePage)
        .Field("_upgradeRect", &StoreView::_upgradeRect)
        .Field("_upgradeLayoutRect", &StoreView::_upgradeLayoutRect)
        .Field("_powerUpsUpgrade", &StoreView::_powerUpsUpgrade)
        .Field("_boostsView", &StoreView::_boostsView)
        .Field("_upgradeTabIdleLook", &StoreView::_upgradeTabIdleLook);
}

void StoreView::Start() {
    Listen<&StoreView::OnClickUpgradeTabButton>(_upgradeTabButton, this);
    Listen<&StoreView::OnClickStorePanelOpenButton>(_storePanelOpenButton, this);
    Listen<&StoreView::OnClickStorePanelCloseButton>(_storePanelCloseButton, this);
    // Drops the connection from an earlier Start, so one opening of the boosts page doesn't call
    // OnBoostsPageOpened twice.
    _connections.DisconnectAll();
    if (BoostsView* boosts = _boostsView.Get())
        _connections += boosts->OpenBoostsPanelCamera.Add<&StoreView::OnBoostsPageOpened>(this);
}

void StoreView::Initialize() {
    // A tween still running would go on writing the scale after the reset and could bring the
    // sheet back into view.
    _panelTween.Kill();
    if (engine::Transform* panel = _storePanelTransform.Get()) panel->SetLocalScale({0, 0, 0});
    if (engine::SceneObject* page = _upgradePage.Get()) page->SetActive(false);
    _isOpen = false;
    if (Model) Model->Initialize(Core::ObjectList{_powerUpsUpgrade});
}

void StoreView::ShowUpgradeTab(bool selected) {
    if (engine::Canvas* canvas = _upgradeTabCanvas.Get())
        canvas->SetSortingOrder(selected ? UPGRADE_TAB_ORDER : UPGRADE_TAB_IDLE_ORDER);
    const float scale = selected ? UPGRADE_TAB_SCALE : 1.0f;
    if (engine::RectTransform* rect = _upgradeRect.Get()) rect->GetTransform().SetLocalScale({scale, scale, scale});
    if (engine::SceneObject* idle = _upgradeTabIdleLook.Get()) idle->SetActive(!selected);
}

void StoreView::OnClickUpgradeTabButton() {
    for (const engine::Handle<PowerUpUpgrade>& row : _powerUpsUpgrade)
        if (PowerUpUpgrade* r = row.Get()) r->UpdateInfos(false);
    ShowUpgradeTab(true);
    if (engine::SceneObject* page = _upgradePage.Get()) page->SetActive(true);
    if (engine::RectTransform* layout = _upgradeLayoutRect.Get()) layout->SetAnchoredPosition({0, 1});
    if (BoostsView* boosts = _boostsView.Get(); boosts && boosts->IsOpen()) boosts->ClosePanel();
}

void StoreView::OnBoostsPageOpened() {
    if (engine::SceneObject* page = _upgradePage.Get()) page->SetActive(false);
    ShowUpgradeTab(false);
}

void StoreView::OnClickStorePanelOpenButton() {
    // Reusing the tab's handler refreshes the rows and shuts an open boosts page before the sheet
    // grows, whichever tab was shown last.
    OnClickUpgradeTabButton();
    TotalGoldPanelOrder.Raise(true);
    _panelTween.Kill();
    // OutBack overshoots, so the sheet swells a little past 1.0 and then settles there.
    if (engine::Transform* panel = _storePanelTransform.Get())
        _panelTween = engine::Tweens::Scale(*panel, 1.0f, STORE_OPEN_DURATION).SetEase(engine::Ease::OutBack);
    if (engine::Button* open = _storePanelOpenButton.Get()) open->SetInteractable(false);
    _isOpen = true;
    BoostOpenPanelStatus.Raise(false);
}

void StoreView::OnClickStorePanelCloseButton() {
    TotalGoldPanelOrder.Raise(false);
    _panelTween.Kill();
    // InBack pulls the other way first: from 1.0 the sheet grows slightly, then shrinks to 0.
    if (engine::Transform* panel = _storePanelTransform.Get())
        _panelTween = engine::Tweens::Scale(*panel, 0.0f, STORE_CLOSE_DURATION).SetEase(engine::Ease::InBack);
    if (engine::Button* open = _storePanelOpenButton.Get()) open->SetInteractable(true);
    // The page goes at once, while the sheet itself still takes 0.2 seconds to shrink.
    if (engine::SceneObject* page = _upgradePage.Get()) page->SetActive(false);
    if (BoostsView* boosts = _boostsView.Get(); boosts && boosts->IsOpen()) boosts->ClosePanel();
    _isOpen = false;
    BoostOpenPanelStatus.Raise(true);
}

}  // namespace ToviRunner::UI
