// HeroCollision: the contact relay on the Hero's collider. Solid contacts go to the model's
// hit classification (ground excepted); trigger contacts are coins, pick-ups and markers.
#pragma once

#include "engine/scene/component.h"

namespace engine {
template <class T>
class FieldList;
}

namespace ToviRunner::Core {

class HeroModel;

class HeroCollision : public engine::Component {
public:
    static void Reflect(engine::FieldList<HeroCollision>&) {}

    // The model it reports to; set by Initialize and by the model's own initialisation.
    Core::HeroModel* HeroModel = nullptr;

    void Initialize(Core::HeroModel* heroModel) { HeroModel = heroModel; }

    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace ToviRunner::Core
