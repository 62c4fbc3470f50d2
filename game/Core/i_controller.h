#pragma once

namespace ToviRunner::Core {

// The controller of a screen module: factory-made with its model and view, wired by its
// state, initialised once every module of the state is wired, and torn down at the state's
// end (UnRegisterControllerEvents also destroys the module's view).
class IController {
public:
    virtual ~IController() = default;
    virtual void Initialize() = 0;
    virtual void RegisterControllerEvents() = 0;
    virtual void UnRegisterControllerEvents() = 0;
};

}  // namespace ToviRunner::Core
