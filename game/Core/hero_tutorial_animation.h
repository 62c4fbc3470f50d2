// TutorialAnimation: the hand that shows the first-ever run how to swipe. The run begins when
// the hand animation has played through once (the end of its "Play" state stands for the
// animation event that calls HandAnimationComplete).
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/handle.h"

namespace engine {
template <class T>
class FieldList;
class Animator;
class SceneObject;
}  // namespace engine

namespace ToviRunner::Core {

class HeroModel;

class TutorialAnimation : public engine::Component {
public:
    static constexpr const char* HAND_STATE = "Play";

    static void Reflect(engine::FieldList<TutorialAnimation>& f);

    HeroModel* Model = nullptr;

    void Initialize(HeroModel* model) { Model = model; }
    void TutorialAnimationStart();
    void HandAnimationComplete();
    bool IsShowing() const { return _showing; }

    void Update() override;

private:
    engine::Handle<engine::Animator> _hand;
    engine::Handle<engine::SceneObject> _parentAnimator;
    bool _showing = false;
};

}  // namespace ToviRunner::Core
