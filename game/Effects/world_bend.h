// WorldBend: publishes the curved world's three global shader values every frame, the bend
// origin following `_target` (the Hero), so every material bends around the runner.
//
// At application quit the values go back to zero so no bend outlives the game. Being
// destroyed with a view is not quitting: the next run's WorldBend takes over the values.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"

namespace engine {
template <class T>
class FieldList;
}

class WorldBend : public engine::Component {
public:
    static void Reflect(engine::FieldList<WorldBend>& f);

    void Start() override;
    // Late, so the origin is where the target ended the frame, before anything draws.
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void OnQuitting();

    engine::Handle<engine::Transform> _target;
    engine::Vec3 _bendAmount;
    float _bendFalloff = 0;
    // Looked up once at Start: setting by identifier is a plain store.
    int _bendOriginId = -1;
    int _bendAmountId = -1;
    int _bendFalloffId = -1;
};
