// TapStartView: the start button at the bottom of the menu. A tap on it, or the space key
// in any frame of the menu (whatever panel is open), asks for a run: SwitchState with the
// play state and no list. It plays no sound.
#pragma once

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"
#include "game/Core/state_type.h"

namespace engine {
template <class T>
class FieldList;
}  // namespace engine

namespace ToviRunner::UI {

class TapStartModel;

class TapStartView : public engine::Component {
public:
    static void Reflect(engine::FieldList<TapStartView>& f);

    engine::Event<Core::StateType, const Core::ObjectList*> SwitchState;
    TapStartModel* Model = nullptr;

    void Initialize() {}
    void OnClickTapStartButton();

    engine::Button* TapStartButton() const { return _tapStartButton.Get(); }

    void Start() override;
    void Update() override;

private:
    engine::Handle<engine::Button> _tapStartButton;
    // One run per menu: a tap and a key in the same frame (or a second tap before the
    // menu's views go) must not ask twice.
    bool _asked = false;
};

}  // namespace ToviRunner::UI
