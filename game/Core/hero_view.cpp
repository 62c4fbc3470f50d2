/*
 * Joins the runner's scene objects and the swipe input to a model that can come and go. The swipe
 * events are taken in OnCreate, before a model is needed, while Initialize attaches the model and
 * hands it the list from BuildList. From then on each swipe goes straight to the model, until
 * Detach clears the pointer and the swipes fall through without effect.
 */
#include "game/Core/hero_view.h"

#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/assets/field_codec.h"
#include "engine/camera/state_driven_camera.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/Core/hero_collision.h"
#include "game/Core/hero_model.h"
#include "game/Core/hero_tutorial_animation.h"
#include "game/Effects/play_state_cameras.h"
#include "game/Input/swipe_input.h"

namespace ToviRunner::Core {

// Each entry pairs a name with its member, so this order need not match BuildList: _gold is eighth
// here but goes in at index 15 there.
void HeroView::Reflect(engine::FieldList<HeroView>& f) {
    f.Field("_statesCamera", &HeroView::_statesCamera)
        .Field("_heroAnimator", &HeroView::_heroAnimator)
        .Field("_heroTransform", &HeroView::_heroTransform)
        .Field("_heroCollision", &HeroView::_heroCollision)
        .Field("_heroCollider", &HeroView::_heroCollider)
        .Field("_securityTransform", &HeroView::_securityTransform)
        .Field("_groundLayerMask", &HeroView::_groundLayerMask)
        .Field("_gold", &HeroView::_gold)
        .Field("_heroRotate", &HeroView::_heroRotate)
        .Field("_heroRigidbody", &HeroView::_heroRigidbody)
        .Field("_cameraExtension", &HeroView::_cameraExtension)
        .Field("_clearDangerLayerMask", &HeroView::_clearDangerLayerMask)
        .Field("_clearDangerParticle", &HeroView::_clearDangerParticle)
        .Field("_heroGraphicTransform", &HeroView::_heroGraphicTransform)
        .Field("_animationEvent", &HeroView::_animationEvent)
        .Field("_goldParticle", &HeroView::_goldParticle)
        .Field("_newHero", &HeroView::_newHero)
        .Field("_newHeroAnimator", &HeroView::_newHeroAnimator)
        .Field("_cloudTransform", &HeroView::_cloudTransform)
        .Field("_swipeInput", &HeroView::_swipeInput);
}

void HeroView::OnCreate() {
    if (auto* swipe = _swipeInput.Get()) {
        swipe->onSwipeLeft.Add<&HeroView::Left>(this);
        swipe->onSwipeRight.Add<&HeroView::Right>(this);
        swipe->onSwipeUp.Add<&HeroView::Up>(this);
        swipe->onSwipeDown.Add<&HeroView::Down>(this);
    }
}

void HeroView::OnDestroy() {
    // Destroyed with its model still attached: not by the runner's teardown, which detaches
    // first, but from outside while the run goes on. The run stops where it is.
    if (Model) {
        // Going down with the whole scene is expected and stays unlogged; the detach below happens
        // in both cases.
        if (!GetScene().TearingDown()) engine::Log::Info("HeroView destroyed during a run: the run stops");
        Detach();
    }
    // Mirrors OnCreate, so the swipe source keeps no callback into a destroyed view. If the source
    // has gone first, there is nothing left to unsubscribe from.
    if (auto* swipe = _swipeInput.Get()) {
        swipe->onSwipeLeft.Remove<&HeroView::Left>(this);
        swipe->onSwipeRight.Remove<&HeroView::Right>(this);
        swipe->onSwipeUp.Remove<&HeroView::Up>(this);
        swipe->onSwipeDown.Remove<&HeroView::Down>(this);
    }
}

void HeroView::LateUpdate() { LateUpdated.Raise(); }

// Position is the only key the model has: each entry must land on its HeroModel::ListIndex value,
// so _goldParticle, the thirteenth, is GOLD_PARTICLE = 12. An empty handle still adds its entry,
// which keeps the later ones from shifting. A new reference needs a line here and an enum value at
// the same place before LIST_SIZE.
ObjectList HeroView::BuildList() const {
    ObjectList list;
    list.reserve(HeroModel::LIST_SIZE);
    list.emplace_back(_statesCamera.Get());
    list.emplace_back(_heroAnimator.Get());
    list.emplace_back(_heroTransform.Get());
    list.emplace_back(_heroCollision.Get());
    list.emplace_back(_heroCollider.Get());
    list.emplace_back(_securityTransform.Get());
    list.emplace_back(_groundLayerMask);
    list.emplace_back(_heroRotate.Get());
    list.emplace_back(_heroRigidbody.Get());
    list.emplace_back(_cameraExtension.Get());
    list.emplace_back(_clearDangerLayerMask);
    list.emplace_back(_clearDangerParticle.Get());
    list.emplace_back(_goldParticle.Get());
    list.emplace_back(_heroGraphicTransform.Get());
    list.emplace_back(_animationEvent.Get());
    list.emplace_back(_gold.Get());
    list.emplace_back(_newHero.Get());
    list.emplace_back(_newHeroAnimator.Get());
    list.emplace_back(_cloudTransform.Get());
    return list;
}

// The model must not be null, as it is used at once; Detach is the way to clear it. The collision
// relay gets its pointer before the model's own Initialize runs. The tutorial hand is not given
// the model here, although Detach clears it there too.
void HeroView::Initialize(HeroModel* model) {
    Model = model;
    if (_heroCollision) _heroCollision->Initialize(model);
    model->Initialize(BuildList());
}

// With Model cleared first, a later OnDestroy skips its own detach branch. The relay and the hand
// are looked up through their handles because either may already be gone.
void HeroView::Detach() {
    Model = nullptr;
    if (HeroCollision* relay = _heroCollision.Get()) relay->Initialize(nullptr);
    if (TutorialAnimation* tutorial = _animationEvent.Get()) tutorial->Initialize(nullptr);
}

void HeroView::RequestHeroInfo(Core::RequestHeroInfo& requestHeroInfo) {
    requestHeroInfo.HeroTransform = _heroTransform.Get();
    requestHeroInfo.HeroRigidBody = _heroRigidbody.Get();
}

// The null check in these four handlers covers swipes that arrive before Initialize or after
// Detach: they are dropped, not kept for later.
void HeroView::Left() {
    if (Model) Model->MoveLeft();
}
void HeroView::Right() {
    if (Model) Model->MoveRight();
}
void HeroView::Up() {
    if (Model) Model->MoveUp();
}
void HeroView::Down() {
    if (Model) Model->MoveDown();
}

}  // namespace ToviRunner::Core
