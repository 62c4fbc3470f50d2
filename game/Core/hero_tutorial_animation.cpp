/*
 * Shows the swipe hand and holds the run back until its animation is done. TutorialAnimationStart
 * reveals the parent object and triggers the hand; the listener added in Start then waits for the
 * completion event and passes it to HandAnimationComplete, which hides the parent and tells the
 * model that the tutorial is finished.
 */
#include "game/Core/hero_tutorial_animation.h"

#include "engine/animation/animator.h"
#include "engine/assets/field_codec.h"
#include "engine/scene/scene_object.h"
#include "game/Core/hero_model.h"

namespace ToviRunner::Core {

void TutorialAnimation::Reflect(engine::FieldList<TutorialAnimation>& f) {
    f.Field("_hand", &TutorialAnimation::_hand).Field("_parentAnimator", &TutorialAnimation::_parentAnimator);
}

void TutorialAnimation::TutorialAnimationStart() {
    if (_parentAnimator) _parentAnimator->SetActive(true);
    if (_hand) _hand->SetTrigger("Play");
    _showing = true;
}

void TutorialAnimation::HandAnimationComplete() {
    _showing = false;
    if (_parentAnimator) _parentAnimator->SetActive(false);
    if (Model) Model->TutorialFinish();
    if (_hand) _hand->SetTrigger("Stop");
}

void TutorialAnimation::Start() {
    if (engine::Animator* hand = _hand.Get()) hand->AnimationEvent.Add<&TutorialAnimation::OnHandAnimationEvent>(this);
}

void TutorialAnimation::OnDestroy() {
    if (engine::Animator* hand = _hand.Get())
        hand->AnimationEvent.Remove<&TutorialAnimation::OnHandAnimationEvent>(this);
}

void TutorialAnimation::OnHandAnimationEvent(const std::string& name) {
    // _showing lets one completion through per TutorialAnimationStart: a repeat of the event finds
    // it false and is dropped.
    if (_showing && name == COMPLETE_EVENT) HandAnimationComplete();
}

}  // namespace ToviRunner::Core
