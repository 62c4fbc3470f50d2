/*
 * Steps one state machine per controller layer through normalised time and tells callers which
 * states show and with what weight. The controller is shared, read-only data; each Animator keeps
 * its own layer runs and parameter values, sized from the controller the first time something asks
 * for them. Every public call that takes a layer or parameter goes through Layer or Parameter,
 * which bind first, then check and report. Once a frame AnimationSystem calls Advance, which moves
 * each layer's time, then tries transitions, then raises events. Event handlers may call back into
 * the animator or the system, so both loops are written to survive changes made under them.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/particle_system.h"
#include "engine/animation/pose_driver.h"
#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {
// Returned by reference when there is no such layer, so it has to outlive the call; a temporary
// would dangle.
const std::string NO_NAME;
}  // namespace

// Only the controller and the speed are listed; layer states and parameter values are run-time
// data. A write through these member pointers bypasses SetController and the clamp in SetSpeed.
// Bound still notices a different controller because it compares pointers, and Advance ignores a
// speed that is not positive.
void Animator::Reflect(FieldList<Animator>& f) {
    f.Field("_controller", &Animator::_controller).Field("_speed", &Animator::_speed);
}

// Clearing the bound pointer forces a fresh bind even when the same controller is passed again, or
// when a new one happens to sit at the old address. The reset itself waits for the next call that
// needs the layers.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    _controller = std::move(controller);
    _bound = nullptr;
}

bool Animator::Bound() const {
    if (_bound != _controller.get()) Bind();
    return _bound != nullptr;
}

// Const because queries trigger it; what it fills is mutable. Pointers and references into the
// layers do not survive it.
void Animator::Bind() const {
    _bound = _controller.get();
    _layers.clear();
    _values.clear();
    if (!_bound) return;
    _layers.resize(_bound->layers.size());
    for (size_t i = 0; i < _layers.size(); ++i) {
        _layers[i].state = _bound->layers[i].defaultState;
        _layers[i].weight = _bound->layers[i].defaultWeight;
    }
    _values.resize(_bound->parameters.size());
    // Triggers start unset whatever default they carry; only a bool takes its default value.
    for (size_t i = 0; i < _values.size(); ++i)
        _values[i] = _bound->parameters[i].type == AnimatorParameterType::Bool && _bound->parameters[i].defaultValue;
}

std::string Animator::ControllerName() const {
    return _controller ? "controller '" + _controller->name + "'" : "no controller";
}

// Messages are compared as whole text and the list is kept across controller changes, so a call
// repeated every frame logs once. The object's path is built only for a message that is new.
void Animator::Report(const std::string& message) const {
    if (std::find(_reported.begin(), _reported.end(), message) != _reported.end()) return;
    _reported.push_back(message);
    Log::Error("Animator on '" + GetSceneObject().Path() + "': " + message);
}

// The pointer returned leads into the layer list and holds until the next bind. Null means the
// fault has already been reported, so callers just return.
const Animator::LayerRun* Animator::Layer(int layer) const {
    if (!Bound()) {
        Report("has no controller");
        return nullptr;
    }
    if (layer < 0 || layer >= static_cast<int>(_layers.size())) {
        Report(ControllerName() + " has no layer " + std::to_string(layer));
        return nullptr;
    }
    return &_layers[static_cast<size_t>(layer)];
}

// Gives an index valid for both the controller's parameters and the values here, or -1 once the
// fault is reported. Asking for a trigger as a bool, or the reverse, counts as a fault.
int Animator::Parameter(std::string_view name, AnimatorParameterType type) const {
    if (!Bound()) {
        Report("has no controller");
        return -1;
    }
    int index = _bound->FindParameter(name);
    if (index < 0) {
        Report(ControllerName() + " has no parameter '" + std::string(name) + "'");
        return -1;
    }
    if (_bound->parameters[static_cast<size_t>(index)].type != type) {
        Report(ControllerName() + ": parameter '" + std::string(name) + "' is not a " +
               (type == AnimatorParameterType::Bool ? "bool" : "trigger"));
        return -1;
    }
    return index;
}

// Starting a blend while another runs drops the state that was leaving: only the state current
// until now becomes the previous one. A previous state is set only with a positive duration, which
// Pose relies on when it divides by it. The outgoing time must be copied before the new time
// overwrites it.
void Animator::Enter(LayerRun& run, int state, double normalizedTime, float blendSeconds) {
    if (blendSeconds > 0) {
        run.previous = run.state;
        run.previousTime = run.time;
        run.blendDuration = blendSeconds;
        run.blendElapsed = 0;
    } else {
        run.previous = -1;
    }
    run.state = state;
    run.time = normalizedTime;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    LayerRun* run = Layer(layer);
    if (!run) return;
    int index = _bound->layers[static_cast<size_t>(layer)].FindState(state);
    if (index < 0) {
        Report(ControllerName() + " has no state '" + std::string(state) + "' in layer " + std::to_string(layer));
        return;
    }
    // Restarts the state even if it is already current, and ends any running blend. A negative
    // start becomes 0, while 1.5 is kept and means halfway through the second play-through.
    Enter(*run, index, std::max(0.0f, normalizedTime), 0);
}

void Animator::CrossFade(std::string_view state, float durationSeconds, int layer) {
    LayerRun* run = Layer(layer);
    if (!run) return;
    int index = _bound->layers[static_cast<size_t>(layer)].FindState(state);
    if (index < 0) {
        Report(ControllerName() + " has no state '" + std::string(state) + "' in layer " + std::to_string(layer));
        return;
    }
    // A duration of 0 or less makes Enter cut instead of blend.
    Enter(*run, index, 0, durationSeconds);
}

void Animator::SetBool(std::string_view parameter, bool value) {
    int i = Parameter(parameter, AnimatorParameterType::Bool);
    if (i >= 0) _values[static_cast<size_t>(i)] = value;
}

bool Animator::GetBool(std::string_view parameter) const {
    int i = Parameter(parameter, AnimatorParameterType::Bool);
    return i >= 0 && _values[static_cast<size_t>(i)];
}

void Animator::SetTrigger(std::string_view parameter) {
    int i = Parameter(parameter, AnimatorParameterType::Trigger);
    if (i >= 0) _values[static_cast<size_t>(i)] = 1;
}

void Animator::ResetTrigger(std::string_view parameter) {
    int i = Parameter(parameter, AnimatorParameterType::Trigger);
    if (i >= 0) _values[static_cast<size_t>(i)] = 0;
}

int Animator::LayerCount() const { return Bound() ? static_cast<int>(_layers.size()) : 0; }

void Animator::SetLayerWeight(int layer, float weight) {
    if (LayerRun* run = Layer(layer)) run->weight = Clamp01(weight);
}

float Animator::GetLayerWeight(int layer) const {
    const LayerRun* run = Layer(layer);
    return run ? run->weight : 0;
}

const std::string& Animator::CurrentStateName(int layer) const {
    const LayerRun* run = Layer(layer);
    return run ? _bound->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(run->state)].name : NO_NAME;
}

bool Animator::IsInState(int layer, std::string_view state) const {
    const LayerRun* run = Layer(layer);
    return run && _bound->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(run->state)].name == state;
}

float Animator::NormalizedTime(int layer) const {
    const LayerRun* run = Layer(layer);
    return run ? static_cast<float>(run->time) : 0;
}

bool Animator::IsInTransition(int layer) const {
    const LayerRun* run = Layer(layer);
    return run && run->previous >= 0;
}

// The names are views into the controller's own strings, so use the pose only while that
// controller is alive.
AnimatorLayerPose Animator::Pose(int layer) const {
    AnimatorLayerPose pose;
    const LayerRun* run = Layer(layer);
    if (!run) return pose;
    const AnimatorLayer& def = _bound->layers[static_cast<size_t>(layer)];
    pose.state = def.states[static_cast<size_t>(run->state)].name;
    pose.normalizedTime = static_cast<float>(run->time);
    pose.layerWeight = run->weight;
    if (run->previous >= 0) {
        pose.previousState = def.states[static_cast<size_t>(run->previous)].name;
        pose.previousNormalizedTime = static_cast<float>(run->previousTime);
        // With a blend of 0.5 s and 0.125 s elapsed, the leaving state still has 1 - 0.25 = 0.75
        // of the pose.
        pose.previousWeight = 1 - Clamp01(run->blendElapsed / run->blendDuration);
    }
    return pose;
}

// ---- Advancing ----------------------------------------------------------------------

bool Animator::ExitTimeReached(const AnimatorTransition& t, const AnimatorState& from, double before,
                               double after) const {
    // With exit time 0.75 in a looping state, a step from 0.7 to 0.8 compares floor(0.05) = 0 with
    // floor(-0.05) = -1 and offers the exit. The step from 0.8 to 0.9 gives 0 and 0, so the next
    // offer comes at 1.75. Conditions that turn true in between have to wait for it.
    if (!t.hasExitTime) return true;
    // A looping state offers its exit once per loop, when the loop passes the exit time;
    // a held state (or an exit after several loops) offers it from then on.
    if (from.loop && t.exitTime <= 1)
        return std::floor(after - t.exitTime) > std::floor(before - t.exitTime);
    return after >= t.exitTime;
}

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const AnimatorParameter& p = _bound->parameters[static_cast<size_t>(c.parameter)];
        bool value = _values[static_cast<size_t>(c.parameter)] != 0;
        // A trigger only has to be set; its `equals` is not looked at. With no conditions the loop
        // falls through to true.
        if (p.type == AnimatorParameterType::Trigger ? !value : value != c.equals) return false;
    }
    return true;
}

void Animator::AdvanceLayer(size_t layer, float deltaTime) {
    const AnimatorLayer& def = _bound->layers[layer];
    LayerRun& run = _layers[layer];
    // Copied because Enter changes the run's state below, while the events further down belong to
    // the state that was current when the step began.
    const int state = run.state;
    const AnimatorState& current = def.states[static_cast<size_t>(state)];
    const double before = run.time;
    // A step of 0.5 s at state speed 2 and length 4 adds 0.25 to the normalised time.
    run.time += static_cast<double>(deltaTime) * current.speed / current.length;
    const double after = run.time;

    if (run.previous >= 0) {
        const AnimatorState& leaving = def.states[static_cast<size_t>(run.previous)];
        run.previousTime += static_cast<double>(deltaTime) * leaving.speed / leaving.length;
        // This time already includes the animator's speed but not the state's, so at animator
        // speed 2 a blend of 1 s ends after 0.5 s of scaled time.
        run.blendElapsed += deltaTime;
        if (run.blendElapsed >= run.blendDuration) run.previous = -1;
    }

    // Tested after the blend has moved on, so a transition can fire in the same step that ends a
    // blend.
    if (run.previous < 0) {
        for (const AnimatorTransition& t : def.transitions) {
            // An any-state transition is skipped when its target is already current; otherwise a
            // bool left true would restart that state over and over.
            if (t.from == AnimatorTransition::ANY_STATE ? t.to == state : t.from != state) continue;
            if (!ExitTimeReached(t, current, before, after) || !ConditionsHold(t)) continue;
            // The first transition that fits wins and uses up its triggers. Layers run in order
            // and share the values, so a later layer no longer sees a trigger consumed here.
            for (const AnimatorCondition& c : t.conditions)
                if (_bound->parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
                    _values[static_cast<size_t>(c.parameter)] = 0;
            Enter(run, t.to, 0, t.duration);
            break;
        }
    }

    // Events passed while nobody listens are dropped, not kept for later.
    if (current.events.empty() || !AnimationEvent.HasHandlers()) return;
    const AnimatorController* controller = _bound;
    for (size_t i = 0; i < current.events.size(); ++i) {
        const AnimatorStateEvent& e = current.events[i];
        // The interval excludes its start and includes its end, so two adjoining steps cannot both
        // raise a held state's event. In a looping state, one long step over several loops raises
        // the event once.
        bool passed = current.loop ? std::floor(after - e.time) > std::floor(before - e.time)
                                   : before < e.time && e.time <= after;
        if (!passed) continue;
        AnimationEvent.Raise(e.name);
        // A handler may have swapped the controller; the old one's data may be gone.
        if (_controller.get() != controller) return;
    }
}

void Animator::Advance(float deltaTime) {
    float dt = deltaTime * _speed;
    // Written as a negated test so that NaN stops here too, along with zero and negative steps.
    if (!(dt > 0) || !Bound()) return;
    const AnimatorController* controller = _bound;
    for (size_t i = 0; i < _layers.size(); ++i) {
        AdvanceLayer(i, dt);
        if (_controller.get() != controller) return;
    }
}

void Animator::OnEnable() {
    _system = &GetScene().System<AnimationSystem>();
    _system->Add(this);
}

void Animator::OnDisable() {
    // The pointer is null if OnEnable never ran or OnDisable already did.
    if (_system) _system->Remove(this);
    _system = nullptr;
}

void Animator::Summarize(nlohmann::ordered_json& out) const {
    // Bound is asked first because CurrentStateName would log an error for an animator without a
    // controller.
    if (!Bound() || _layers.empty()) return;
    out["animatorState"] = CurrentStateName(0);
    out["normalizedTime"] = NormalizedTime(0);
}

// ---- AnimationSystem ------------------------------------------------------------------

void AnimationSystem::Frame(Scene& scene) {
    const float dt = scene.GetClock().deltaTime;
    if (!(dt > 0)) return;
    _iterating = true;
    // Animators enabled by an event handler wait for the next frame.
    const size_t count = _animators.size();
    // Goes by index because Add may reallocate the list while a handler runs. An animator disabled
    // and enabled again during the loop lands past the count, so it is not advanced twice.
    for (size_t i = 0; i < count; ++i)
        if (Animator* a = _animators[i]) a->Advance(dt);
    _iterating = false;
    if (_holes) {
        _animators.erase(std::remove(_animators.begin(), _animators.end(), nullptr), _animators.end());
        _holes = false;
    }
}

void AnimationSystem::Add(Animator* animator) {
    if (std::find(_animators.begin(), _animators.end(), animator) == _animators.end())
        _animators.push_back(animator);
}

// During a frame the slot is emptied rather than erased: erasing would shift later animators down
// and make the loop skip one. Frame closes the gaps afterwards, keeping the order.
void AnimationSystem::Remove(Animator* animator) {
    auto it = std::find(_animators.begin(), _animators.end(), animator);
    if (it == _animators.end()) return;
    if (_iterating) {
        *it = nullptr;
        _holes = true;
    } else {
        _animators.erase(it);
    }
}

// Skips emptied slots, so the number is also right when asked from an event handler.
size_t AnimationSystem::Count() const {
    return static_cast<size_t>(std::count_if(_animators.begin(), _animators.end(), [](Animator* a) { return a; }));
}

void RegisterAnimationTypes() {
    TypeRegistry::RegisterData<AnimatorController>(AnimatorController::TYPE, &AnimatorController::Read);
    TypeRegistry::RegisterComponent<Animator>("Animator");
    TypeRegistry::RegisterComponent<ParticleSystem>("ParticleSystem");
    TypeRegistry::RegisterData<PoseSet>(PoseSet::TYPE, &PoseSet::Read);
    TypeRegistry::RegisterComponent<PoseDriver>("PoseDriver");
}

}  // namespace engine
