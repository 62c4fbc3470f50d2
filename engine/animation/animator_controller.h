// AnimatorController: the authored state machine an Animator runs.
//
// A data asset of type "AnimatorController":
//   {"type": "AnimatorController", "name": "HeroAnimator",
//    "parameters": [{"name": "Jump", "type": "bool", "default": false},
//                   {"name": "Fear", "type": "trigger"}],
//    "layers": [{"name": "Base", "weight": 1, "defaultState": "Idle",
//                "states": [{"name": "Jump", "length": 0.45, "loop": false, "speed": 1,
//                            "events": [{"time": 1, "name": "JumpEnd"}]}, ...],
//                "transitions": [{"from": "Jump", "to": "Falling", "exitTime": 1,
//                                 "duration": 0.1,
//                                 "conditions": [{"bool": "Jump", "equals": true},
//                                                {"trigger": "Fear"}]}, ...]}]}
// Parameters belong to the whole controller; states and transitions to their layer. "from"
// may be "Any" (every state but the target). "exitTime" is a normalised time of the source
// state; "duration" is the blend in seconds. A transition needs an exit time or at least one
// condition, or it would fire every frame. Unknown members are refused so that a misspelt
// key is an error rather than a silently ignored value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/type_registry.h"

namespace engine {

enum class AnimatorParameterType : uint8_t { Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    bool defaultValue = false;
};

// A named moment of a state that the Animator announces when its normalised time passes it.
struct AnimatorStateEvent {
    float time = 0;  // normalised
    std::string name;
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds of one play-through at speed 1
    bool loop = true;
    float speed = 1;
    std::vector<AnimatorStateEvent> events;
};

struct AnimatorCondition {
    int parameter = -1;
    // A bool condition holds when the value equals `equals`; a trigger condition when set.
    bool equals = true;
};

struct AnimatorTransition {
    static constexpr int ANY_STATE = -1;
    int from = ANY_STATE;
    int to = 0;
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;  // seconds
    std::vector<AnimatorCondition> conditions;
};

struct AnimatorLayer {
    std::string name;
    float defaultWeight = 1;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;  // tried in authored order

    int FindState(std::string_view stateName) const;
};

struct AnimatorController {
    static constexpr const char* TYPE = "AnimatorController";
    static constexpr const char* ANY_STATE_NAME = "Any";

    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    int FindParameter(std::string_view parameterName) const;

    static bool Read(const Json& json, AnimatorController& out, std::string* error);
};

}  // namespace engine
