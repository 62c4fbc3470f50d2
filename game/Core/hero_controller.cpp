/*
 * Builds, starts and tears down the runner module and its event wiring. RegisterControllerEvents
 * must come before Initialize, since it creates the world controller that Initialize starts.
 * Afterwards the view's late pass drives the model, whose events go either through this
 * controller's own events or straight to the world controller. UnRegisterControllerEvents undoes
 * the wiring, and the destructor falls back on it.
 */
#include "game/Core/hero_controller.h"

#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"

namespace ToviRunner::Core {

HeroController::~HeroController() {
    if (_registered) {
        UnRegisterControllerEvents();
    } else if (HeroView* view = _view.Get(); view && view->Model == _model.get()) {
        // Not registered, but Initialize may have bound the view; a view that now names another
        // model is left alone.
        view->Detach();
    }
}

void HeroController::Initialize() {
    if (_worldController) _worldController->Initialize();
    if (HeroView* view = _view.Get()) view->Initialize(_model.get());
}

void HeroController::RegisterControllerEvents() {
    HeroView* view = _view.Get();
    WorldFactory& world = WorldFactory::Instance();
    _worldController = world.CreateWorldController(
        world.CreateWorldModel(), world.CreateWorldView(view ? &view->GetTransform() : nullptr));
    _worldController->RegisterControllerEvents();

    HeroModel& m = *_model;
    // Without a view there is no late pass, so the model gets no frame updates.
    if (view) view->LateUpdated.Add<&HeroModel::OnLatedUpdated>(&m);
    m.GoldIncrease.Add<&HeroController::OnGoldIncrease>(this);
    m.ActivePowerUp.Add<&HeroController::OnActivePowerUp>(this);
    m.ActiveSpecial.Add<&HeroController::OnActiveSpecial>(this);
    m.CurrentScoreAmount.Add<&HeroController::OnCurrentScoreAmount>(this);
    m.OpenFailPanel.Add<&HeroController::OnOpenFailPanel>(this);
    m.RequestFailPanelInfo.Add<&HeroController::OnRequestFailPanelInfo>(this);

    // The model's events keep this raw pointer, so the world controller must stay until they are
    // removed.
    WorldController* w = _worldController.get();
    m.SectionEnter.Add<&WorldController::OnSectionEnter>(w);
    m.StartMoving.Add<&WorldController::OnStartMoving>(w);
    m.DestroyMoving.Add<&WorldController::OnDestroyMoving>(w);
    m.CreateSection.Add<&WorldController::OnCreateSection>(w);
    _registered = true;
}

void HeroController::UnRegisterControllerEvents() {
    if (!_registered) return;
    // Cleared first, so a second call, such as the destructor's, does nothing.
    _registered = false;
    if (_worldController) _worldController->UnRegisterControllerEvents();

    HeroModel& m = *_model;
    HeroView* view = _view.Get();
    if (view) view->LateUpdated.Remove<&HeroModel::OnLatedUpdated>(&m);
    m.GoldIncrease.Remove<&HeroController::OnGoldIncrease>(this);
    m.ActivePowerUp.Remove<&HeroController::OnActivePowerUp>(this);
    m.ActiveSpecial.Remove<&HeroController::OnActiveSpecial>(this);
    m.CurrentScoreAmount.Remove<&HeroController::OnCurrentScoreAmount>(this);
    m.OpenFailPanel.Remove<&HeroController::OnOpenFailPanel>(this);
    m.RequestFailPanelInfo.Remove<&HeroController::OnRequestFailPanelInfo>(this);

    WorldController* w = _worldController.get();
    m.SectionEnter.Remove<&WorldController::OnSectionEnter>(w);
    m.StartMoving.Remove<&WorldController::OnStartMoving>(w);
    m.DestroyMoving.Remove<&WorldController::OnDestroyMoving>(w);
    m.CreateSection.Remove<&WorldController::OnCreateSection>(w);

    // The model may live on until the next run, but it leaves the inspector now.
    m.UnregisterInspector();
    // The view's objects stay until the end of the frame; from now on none of them reaches
    // the model, which the next run's Begin frees, possibly within this same frame.
    if (view) view->Detach();
    EndView(view);
}

void HeroController::OnRequestHeroInfo(RequestHeroInfo& requestHeroInfo) {
    if (HeroView* view = _view.Get()) view->RequestHeroInfo(requestHeroInfo);
}

}  // namespace ToviRunner::Core
