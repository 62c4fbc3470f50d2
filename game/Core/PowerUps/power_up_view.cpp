/*
 * Uses the completion of a bar's tween as the clock that ends a power-up. The view takes activate,
 * pause and continue calls by type and forwards them to the matching display, which owns the
 * tween. When the tween completes, the display hides itself, has the view close up the stack and
 * then reports back through it, which raises DeactivePowerUp. PowerUpView::Initialize must run
 * first, because it gives each display the handle this way back depends on.
 */
#include "game/Core/PowerUps/power_up_view.h"

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "engine/tween/fill_tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/Core/PowerUps/power_up_model.h"
#include "game/Data/power_up_data.h"

namespace ToviRunner::Core {

using Data::PowerUpType;

// ---------------------------------------------------------------------------------------------
// one time display

void PowerUpTimeDisplay::Reflect(engine::FieldList<PowerUpTimeDisplay>& f) {
    f.Field("_powerUpType", &PowerUpTimeDisplay::_powerUpType)
        .Field("_powerUpDisplay", &PowerUpTimeDisplay::_powerUpDisplay)
        .Field("_powerUpFillAmount", &PowerUpTimeDisplay::_powerUpFillAmount);
}

void PowerUpTimeDisplay::Initialize(PowerUpView* powerUpView) {
    // Without this handle a bar could still empty and hide, but the end of its power-up would not
    // be reported.
    View = powerUpView;
    if (engine::SceneObject* display = _powerUpDisplay.Get()) display->SetActive(false);
    if (engine::Image* bar = _powerUpFillAmount.Get()) bar->SetFillAmount(1);
}

namespace {
// The stored upgrades record as last read, kept while its text stays the same: every
// power-up's first pick-up in a run asks for its duration, and reading the record anew each
// time cost a run frame hundreds of allocations.
struct UpgradesRead {
    std::string text;
    Data::CurrentPowerUpData record;
    bool valid = false;
};
}  // namespace

float PowerUpTimeDisplay::DurationOf(Data::PowerUpType type) {
    // One cache serves every display and type, and it is written without a lock, so calls must
    // come from a single thread.
    static UpgradesRead read;
    // Read again only when the stored text changed: each activation comes here.
    const std::string_view text = engine::Store::Get().GetStringView(POWER_UP_UPGRADE_DATAS);
    if (!read.valid || read.text != text) {
        // Cleared before parsing so that a failed read cannot pass for a good one: the next call
        // parses the same text again, and logs again, instead of using a half-filled record.
        read.valid = false;
        // Copied because the view points at characters owned by the store; the copy is also what
        // the next call compares against.
        read.text = text;
        std::string error;
        if (!Data::FromJson(read.text, read.record, &error)) {
            engine::Log::Error(std::string("PowerUpTimeDisplay: the stored \"") + POWER_UP_UPGRADE_DATAS +
                               "\" cannot be read (" + error + "); " + Data::PowerUpTypeName(type) + " runs for " +
                               std::to_string(static_cast<int>(DEFAULT_SECONDS)) + " s");
            return DEFAULT_SECONDS;
        }
        read.valid = true;
    }
    const Data::CurrentPowerUpData& record = read.record;
    // Kept if no entry has this type. CurrentLevel counts from zero: with LevelInfo seconds of 10,
    // 12 and 15, level 2 gives 15.
    float seconds = DEFAULT_SECONDS;
    // The reader has checked that CurrentLevel indexes LevelInfo.
    for (const Data::PowerUpData& entry : record.CurrentPowerUpDatas)
        if (entry.PowerUpType == type) seconds = entry.LevelInfo[static_cast<size_t>(entry.CurrentLevel)].Seconds;
    return seconds;
}

void PowerUpTimeDisplay::Active() {
    if (engine::SceneObject* display = _powerUpDisplay.Get()) display->SetActive(true);
    // A refill returns early, so the display keeps its row, and DurationOf is not asked again.
    if (_barTween.IsActive()) {
        // Already running or paused in this run: full again, for the duration it was made with.
        _barTween.Restart();
        return;
    }
    GetTransform().SetAsFirstSibling();
    if (engine::Image* bar = _powerUpFillAmount.Get()) {
        // The callback captures a handle instead of this, so a tween that completes after the
        // display was destroyed finds null and does nothing.
        engine::Handle<PowerUpTimeDisplay> self(this);
        const float seconds = DurationOf(_powerUpType);
        // With linear easing the fill equals the share of time left: a 10 s bar shows 0.6 after 4
        // s.
        _barTween = engine::Tweens::Fill(*bar, 1, 0, seconds).SetEase(engine::Ease::Linear).OnComplete([self] {
            if (PowerUpTimeDisplay* display = self.Get()) display->Deactive();
        });
    }
    // Has to follow SetActive(true), because the layout gives rows just to displays whose IsShown
    // is already true.
    if (PowerUpView* view = View.Get()) view->LayoutDisplays();
}

// Keeps the tween, so HasBar stays true and a pick-up during the pause refills the bar instead of
// building another.
void PowerUpTimeDisplay::Pause() { _barTween.Pause(); }

void PowerUpTimeDisplay::Continue() { _barTween.Play(); }

void PowerUpTimeDisplay::Deactive() {
    if (engine::SceneObject* display = _powerUpDisplay.Get()) display->SetActive(false);
    _barTween.Kill();
    // Emptied as well as killed, so the next Active finds no bar and makes a new one with a
    // freshly read duration.
    _barTween = {};
    if (PowerUpView* view = View.Get()) {
        view->LayoutDisplays();
        // Reported last: handlers find the bar gone and the stack closed up, and one that
        // activates the same type again starts a new bar.
        view->PowerUpDeactive(_powerUpType);
    }
}

bool PowerUpTimeDisplay::IsShown() const {
    const engine::SceneObject* display = _powerUpDisplay.Get();
    return display && display->ActiveSelf();
}

float PowerUpTimeDisplay::FillAmount() const {
    const engine::Image* bar = _powerUpFillAmount.Get();
    return bar ? bar->FillAmount() : 0;
}

float PowerUpTimeDisplay::SecondsLeft() const {
    // Tests for a bar, not a running one, so a paused bar still reports its rest: 10 s long with 4
    // s elapsed gives 6.
    return _barTween.IsActive() ? _barTween.Duration() - _barTween.Elapsed() : 0;
}

// ---------------------------------------------------------------------------------------------
// the view

void PowerUpView::Reflect(engine::FieldList<PowerUpView>& f) {
    f.Field("_powerUpTimeDisplays", &PowerUpView::_powerUpTimeDisplays)
        .Field("_detectShoesLayerMask", &PowerUpView::_detectShoesLayerMask)
        .Field("_detectMagnetLayerMask", &PowerUpView::_detectMagnetLayerMask)
        .Field("_trambolineGold", &PowerUpView::_trambolineGold)
        .Field("_wingsGold", &PowerUpView::_wingsGold)
        .Field("_rowStep", &PowerUpView::_rowStep);
}

void PowerUpView::Initialize(PowerUpModel* model) {
    Model = model;
    // The order must match PowerUpModel::ListIndex. Swapping the two masks, or the two template
    // paths, would still compile, as each pair shares a type.
    if (model) model->Initialize({_detectShoesLayerMask, _detectMagnetLayerMask, _trambolineGold, _wingsGold});
    for (const engine::Handle<PowerUpTimeDisplay>& d : _powerUpTimeDisplays)
        if (PowerUpTimeDisplay* display = d.Get()) display->Initialize(this);
}

PowerUpTimeDisplay* PowerUpView::Display(PowerUpType powerUpType) const {
    for (const engine::Handle<PowerUpTimeDisplay>& d : _powerUpTimeDisplays) {
        PowerUpTimeDisplay* display = d.Get();
        if (display && display->PowerUpType() == powerUpType) return display;
    }
    return nullptr;
}

void PowerUpView::OnActivePowerUpTimeDisplay(PowerUpType powerUpType) {
    // Each timed type needs a display in the list: the bar's end is what raises DeactivePowerUp,
    // so a type without one gets no ending from here.
    if (PowerUpTimeDisplay* display = Display(powerUpType)) display->Active();
}

void PowerUpView::OnPowerUpPause(PowerUpType powerUpType) {
    if (PowerUpTimeDisplay* display = Display(powerUpType)) display->Pause();
}

void PowerUpView::OnPowerUpContinue(PowerUpType powerUpType) {
    if (PowerUpTimeDisplay* display = Display(powerUpType)) display->Continue();
}

void PowerUpView::PowerUpDeactive(PowerUpType powerUpType) { DeactivePowerUp.Raise(powerUpType); }

void PowerUpView::LayoutDisplays() {
    if (_powerUpTimeDisplays.empty() || !_powerUpTimeDisplays.front()) return;
    // The first display's parent stands for all of them, so the displays must share one container;
    // a sibling elsewhere would not be placed.
    engine::Transform* container = _powerUpTimeDisplays.front()->GetTransform().Parent();
    if (!container) return;
    int row = 0;
    for (engine::Transform* child : container->Children()) {
        auto* display = child->GetSceneObject().GetComponent<PowerUpTimeDisplay>();
        auto* rect = child->GetSceneObject().GetComponent<engine::RectTransform>();
        // Hidden displays are skipped before the row is counted, so they leave no gap. With three
        // children, the middle one hidden and a step of 130, the other two land at y 0 and -130.
        if (!display || !rect || !display->IsShown()) continue;
        rect->SetAnchoredPosition({rect->AnchoredPosition().x, -_rowStep * static_cast<float>(row)});
        ++row;
    }
}

}  // namespace ToviRunner::Core
