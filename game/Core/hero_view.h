// HeroView: the root of the runner's object tree. It hands the model its scene references
// (19, in a fixed order), raises LateUpdated after every frame for the model's late pass,
// and turns the swipes of its SwipeInput into the model's four moves.
//
// Three objects of the tree point at the model: this view, the collision relay and the
// tutorial hand. Detach cuts all three; the runner's teardown calls it before the view goes,
// so nothing of an ended run (its objects live on until the end of the frame) reaches a
// model that the next run's Begin may already have freed.
#pragma once

#include "engine/assets/project_settings.h"
#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "game/Core/request_records.h"
#include "game/Core/state_type.h"

namespace engine {
template <class T>
class FieldList;
class Animator;
class CapsuleCollider;
class ParticleSystem;
class Rigidbody;
class SceneObject;
class StateDrivenCamera;
class Transform;
}  // namespace engine

namespace Orvane::Velmar::Input {
class SwipeInput;
}

class PlayStateDynamicCamera;

namespace ToviRunner::Core {

class HeroCollision;
class HeroModel;
class TutorialAnimation;

class HeroView : public engine::Component {
public:
    static void Reflect(engine::FieldList<HeroView>& f);

    engine::Event<> LateUpdated;

    HeroModel* Model = nullptr;

    void Initialize(HeroModel* model);
    // Forgets the model here, in the collision relay and in the tutorial hand.
    void Detach();
    void RequestHeroInfo(Core::RequestHeroInfo& requestHeroInfo);
    // The 19 references in the model's order.
    ObjectList BuildList() const;

    void Left();
    void Right();
    void Up();
    void Down();

    void OnCreate() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    engine::Handle<engine::StateDrivenCamera> _statesCamera;
    engine::Handle<engine::Animator> _heroAnimator;
    engine::Handle<engine::Transform> _heroTransform;
    engine::Handle<HeroCollision> _heroCollision;
    engine::Handle<engine::CapsuleCollider> _heroCollider;
    engine::Handle<engine::Transform> _securityTransform;
    engine::LayerMask _groundLayerMask{};
    engine::Handle<engine::SceneObject> _gold;
    engine::Handle<engine::Transform> _heroRotate;
    engine::Handle<engine::Rigidbody> _heroRigidbody;
    engine::Handle<PlayStateDynamicCamera> _cameraExtension;
    engine::LayerMask _clearDangerLayerMask{};
    engine::Handle<engine::ParticleSystem> _clearDangerParticle;
    engine::Handle<engine::Transform> _heroGraphicTransform;
    engine::Handle<TutorialAnimation> _animationEvent;
    engine::Handle<engine::ParticleSystem> _goldParticle;
    engine::Handle<engine::SceneObject> _newHero;
    engine::Handle<engine::Animator> _newHeroAnimator;
    engine::Handle<engine::Transform> _cloudTransform;
    // The swipe source whose four events this view takes (the engine has no scene-bound
    // event targets, so the binding is made here).
    engine::Handle<Orvane::Velmar::Input::SwipeInput> _swipeInput;
};

}  // namespace ToviRunner::Core
