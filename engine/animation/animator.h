// Animator: runs one AnimatorController for one object, and says what pose it shows.
//
// What it promises:
//   - Play and CrossFade take effect at once: the state reads as current (by name, with
//     normalised time 0) from the call on, so code later in the same frame sees it. During a
//     cross-fade the current state is the one being entered; the one leaving is the pose's
//     `previousState`, with a weight that falls from 1 to 0 over the blend.
//   - Normalised time counts play-throughs of the current state and never wraps: a looping
//     state reads 2.5 halfway through its third loop, a non-looping one is held on its last
//     pose while its time keeps growing past 1.
//   - Once a frame, after per-frame tweens and before late updates, every active animator
//     advances by the scaled delta time times its speed (AnimationSystem). Time scale 0
//     freezes it: no time passes and no transition fires. Transitions fire when no blend is
//     running, at most one per layer per frame; a trigger is consumed by the transition it
//     fires and stays set until then (or until ResetTrigger).
//   - An animator whose object is inactive keeps its state and parameters and does not advance.
//   - A state, parameter or layer that the controller does not have is an authoring fault:
//     the call logs one error naming the controller and the name (once per name and
//     animator, never per frame) and changes nothing.
// The animator poses nothing itself: a renderer reads Pose(layer).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"

namespace engine {

template <class T>
class FieldList;
class AnimationSystem;

// What one layer shows this frame.
struct AnimatorLayerPose {
    std::string_view state;
    float normalizedTime = 0;
    std::string_view previousState;  // empty unless a cross-fade is running
    float previousNormalizedTime = 0;
    float previousWeight = 0;  // share of the pose still taken by `previousState`
    float layerWeight = 0;
};

class Animator : public Component {
public:
    static void Reflect(FieldList<Animator>& f);

    const std::shared_ptr<const AnimatorController>& Controller() const { return _controller; }
    // Every layer goes back to its default state and weight, every parameter to its default.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    float Speed() const { return _speed; }
    void SetSpeed(float speed) { _speed = speed < 0 ? 0 : speed; }

    void Play(std::string_view state, int layer = 0, float normalizedTime = 0);
    // Blends into `state` over `durationSeconds` (0: a cut, as Play).
    void CrossFade(std::string_view state, float durationSeconds, int layer = 0);

    void SetBool(std::string_view parameter, bool value);
    bool GetBool(std::string_view parameter) const;
    void SetTrigger(std::string_view parameter);
    void ResetTrigger(std::string_view parameter);

    int LayerCount() const;
    void SetLayerWeight(int layer, float weight);  // clamped to [0, 1]
    float GetLayerWeight(int layer) const;

    // "" when there is no such layer (or no controller).
    const std::string& CurrentStateName(int layer = 0) const;
    bool IsInState(int layer, std::string_view state) const;
    float NormalizedTime(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    AnimatorLayerPose Pose(int layer = 0) const;

    // A state event (authored in the controller) whose time the current state just passed.
    // Raised from the animation step; handlers may Play, CrossFade or disable animators.
    Event<const std::string&> AnimationEvent;

    // One step of `deltaTime` seconds (already scaled by the time scale); AnimationSystem
    // calls it once a frame.
    void Advance(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    struct LayerRun {
        int state = 0;
        double time = 0;  // normalised; double so hours of looping keep their precision
        int previous = -1;  // blending out; -1 when no blend runs
        double previousTime = 0;
        float blendDuration = 0;
        float blendElapsed = 0;
        float weight = 1;
    };

    // Binds the controller on first use, so calls made before the object is first active work.
    bool Bound() const;
    void Bind() const;
    const LayerRun* Layer(int layer) const;
    LayerRun* Layer(int layer) { return const_cast<LayerRun*>(std::as_const(*this).Layer(layer)); }
    int Parameter(std::string_view name, AnimatorParameterType type) const;
    void Enter(LayerRun& run, int state, double normalizedTime, float blendSeconds);
    void AdvanceLayer(size_t layer, float deltaTime);
    bool ExitTimeReached(const AnimatorTransition& t, const AnimatorState& from, double before, double after) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    void Report(const std::string& message) const;
    std::string ControllerName() const;

    std::shared_ptr<const AnimatorController> _controller;
    float _speed = 1;

    mutable const AnimatorController* _bound = nullptr;
    mutable std::vector<LayerRun> _layers;
    mutable std::vector<uint8_t> _values;  // one per parameter: bool value or trigger set
    mutable std::vector<std::string> _reported;
    AnimationSystem* _system = nullptr;
};

// Advances every active animator once a frame, in the order they became active.
class AnimationSystem final : public SceneSystem {
public:
    // After per-frame tweens (200), before late updates read the states.
    static constexpr int ORDER = 250;

    explicit AnimationSystem(Scene&) {}
    int Order() const override { return ORDER; }
    void Frame(Scene& scene) override;

    void Add(Animator* animator);
    void Remove(Animator* animator);
    size_t Count() const;

private:
    std::vector<Animator*> _animators;
    bool _iterating = false;
    bool _holes = false;
};

// Registers "AnimatorController", "Animator", "ParticleSystem", "PoseSet" and "PoseDriver"
// (repeated calls are harmless).
void RegisterAnimationTypes();

}  // namespace engine
