// TutorialAnimation: the hand that shows the first-ever run how to swipe. The run begins when
// the hand animation has played through once: its "Play" state raises the animation event
// "HandAnimationComplete" at its end.
#pragma once

#include <string>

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
    static constexpr const char* COMPLETE_EVENT = "HandAnimationComplete";

    static void Reflect(engine::FieldList<TutorialAnimation>& f);

    HeroModel* Model = nullptr;

    void Initialize(HeroModel* model) { Model = model; }
    void TutorialAnimationStart();
    void HandAnimationComplete();
    bool IsShowing() const { return _showing; }

    void Start() override;
    void OnDestroy() override;

private:
    void OnHandAnimationEvent(const std::string& name);

    engine::Handle<engine::Animator> _hand;
    engine::Handle<engine::SceneObject> _parentAnimator;
    bool _showing = false;
};

}  // namespace ToviRunner::Core
