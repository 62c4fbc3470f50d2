/*
 * Feeds JSON descriptions to AnimatorController::Read and checks the data it builds or the message
 * it refuses them with. One test reads a full controller and follows its names into the indexes
 * that layers and transitions hold. The two table tests expect refusals: the first sets a faulty
 * layer into a controller that is otherwise valid, the second supplies the whole text. Every case
 * reads into a fresh controller and error string, so no result depends on an earlier one.
 */
#include "engine/animation/animator_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

using ::testing::HasSubstr;

// Json::parse runs before the reader, so the texts in the tables have to be well-formed JSON; the
// faults they carry are missing, unknown or unsuitable members.
bool Read(const std::string& text, AnimatorController& out, std::string& error) {
    return AnimatorController::Read(Json::parse(text), out, &error);
}

// States and parameters are written by name and come out as positions in their lists, so most
// checks below compare indexes. "Jump" is both a parameter and a state here, which must not clash.
// Members left out, such as a speed, a weight or a loop flag, show the defaults.
TEST(AnimatorControllerRead, ReadsParametersLayersStatesAndTransitions) {
    AnimatorController c;
    std::string error;
    // Fatal, because everything after it indexes into lists that a failed read may have left
    // short.
    ASSERT_TRUE(Read(R"({"type": "AnimatorController", "name": "Hero",
      "parameters": [{"name": "Jump", "type": "bool", "default": true}, {"name": "Fear", "type": "trigger"}],
      "layers": [
        {"name": "Base", "defaultState": "Run",
         "states": [{"name": "Idle", "length": 2},
                    {"name": "Run", "length": 0.66, "loop": true, "speed": 1.5},
                    {"name": "Jump", "length": 0.45, "loop": false, "events": [{"time": 1, "name": "Top"}]}],
         "transitions": [
           {"from": "Jump", "to": "Idle", "exitTime": 0.9, "duration": 0.1},
           {"from": "Any", "to": "Jump", "conditions": [{"bool": "Jump", "equals": false}, {"trigger": "Fear"}]}]},
        {"name": "Overlay", "weight": 0.25, "states": [{"name": "Wave", "length": 1}]}]})",
                     c, error))
        << error;
    EXPECT_EQ(c.name, "Hero");
    ASSERT_EQ(c.parameters.size(), 2u);
    EXPECT_EQ(c.parameters[0].type, AnimatorParameterType::Bool);
    EXPECT_TRUE(c.parameters[0].defaultValue);
    EXPECT_EQ(c.parameters[1].type, AnimatorParameterType::Trigger);
    // Positions follow the order in the JSON, and -1 stands for a name that is not there.
    EXPECT_EQ(c.FindParameter("Fear"), 1);
    EXPECT_EQ(c.FindParameter("fear"), -1) << "names are exact";

    ASSERT_EQ(c.layers.size(), 2u);
    const AnimatorLayer& base = c.layers[0];
    // "Run" is the second state, so its index is 1; a reader that ignored defaultState would leave
    // 0.
    EXPECT_EQ(base.defaultState, 1);
    EXPECT_FLOAT_EQ(base.defaultWeight, 1);
    EXPECT_TRUE(base.states[0].loop) << "states loop unless told";
    EXPECT_FLOAT_EQ(base.states[0].speed, 1);
    EXPECT_FLOAT_EQ(base.states[1].speed, 1.5f);
    EXPECT_FALSE(base.states[2].loop);
    ASSERT_EQ(base.states[2].events.size(), 1u);
    EXPECT_EQ(base.states[2].events[0].name, "Top");

    const AnimatorTransition& exit = base.transitions[0];
    // The states are Idle 0, Run 1 and Jump 2, so a transition from Jump to Idle reads as 2 to 0.
    EXPECT_EQ(exit.from, 2);
    EXPECT_EQ(exit.to, 0);
    EXPECT_TRUE(exit.hasExitTime);
    EXPECT_FLOAT_EQ(exit.exitTime, 0.9f);
    EXPECT_FLOAT_EQ(exit.duration, 0.1f);
    const AnimatorTransition& any = base.transitions[1];
    // "Any" is no state of the layer but a word for all of them, held as a marker instead of an
    // index. That is why the next test expects a state called "Any" to be refused.
    EXPECT_EQ(any.from, AnimatorTransition::ANY_STATE);
    // A missing exit time is recorded as such, which leaves the conditions alone to decide when
    // this transition fires.
    EXPECT_FALSE(any.hasExitTime);
    EXPECT_FLOAT_EQ(any.duration, 0);
    ASSERT_EQ(any.conditions.size(), 2u);
    EXPECT_FALSE(any.conditions[0].equals);
    EXPECT_EQ(any.conditions[1].parameter, 1);

    EXPECT_EQ(c.layers[1].defaultState, 0) << "the first state by default";
    EXPECT_FLOAT_EQ(c.layers[1].defaultWeight, 0.25f);
}

// Each row has one fault, and its message should lead to the spot: the path counts layers, states,
// transitions and conditions from 0. A misspelt member such as "lenght" is an error too, so a
// typing slip cannot silently leave a default in place.
TEST(AnimatorControllerRead, RefusesFaultsAndSaysWhere) {
    // Each layer below replaces the valid one of a controller with one Jump bool and a Hit trigger.
    struct Case {
        const char* layer;
        const char* expected;
    } cases[] = {
        {R"({"name": "L", "states": []})", "layers[0].states: a layer needs at least one state"},
        {R"({"name": "L", "states": [{"name": "A"}]})", "layers[0].states[0]: missing \"length\""},
        {R"({"name": "L", "states": [{"name": "A", "length": 0}]})", "states[0].length: must be above 0"},
        {R"({"name": "L", "states": [{"name": "A", "length": 1, "speed": -1}]})", "speed: must not be negative"},
        {R"({"name": "L", "states": [{"name": "A", "length": 1}, {"name": "A", "length": 2}]})",
         "states[1]: a second state named \"A\""},
        {R"({"name": "L", "states": [{"name": "Any", "length": 1}]})", "cannot name one"},
        {R"({"name": "L", "states": [{"name": "A", "length": 1, "lenght": 2}]})", "unknown member \"lenght\""},
        {R"({"name": "L", "defaultState": "B", "states": [{"name": "A", "length": 1}]})",
         "defaultState: no state \"B\""},
        {R"({"name": "L", "weight": 2, "states": [{"name": "A", "length": 1}]})", "weight: must be at most 1"},
        {R"({"name": "L", "states": [{"name": "A", "length": 1}],
             "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
         "transitions[0].to: no state \"B\""},
        {R"({"name": "L", "states": [{"name": "A", "length": 1}],
             "transitions": [{"from": "Any", "to": "A"}]})",
         "transitions[0]: needs an \"exitTime\" or a condition"},
        {R"({"name": "L", "states": [{"name": "A", "length": 1}],
             "transitions": [{"from": "A", "to": "A", "conditions": [{"bool": "Jmp"}]}]})",
         "conditions[0]: unknown parameter \"Jmp\""},
        {R"({"name": "L", "states": [{"name": "A", "length": 1}],
             "transitions": [{"from": "A", "to": "A", "conditions": [{"trigger": "Jump"}]}]})",
         "parameter \"Jump\" is not a trigger"},
        {R"({"name": "L", "states": [{"name": "A", "length": 1}],
             "transitions": [{"from": "A", "to": "A", "conditions": [{"bool": "Jump", "trigger": "Hit"}]}]})",
         "expected one of \"bool\" or \"trigger\""},
        {R"({"name": "L", "states": [{"name": "A", "length": 1}],
             "transitions": [{"from": "A", "to": "A", "exitTime": -0.5}]})",
         "exitTime: must not be negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        // The layer goes between the opening of the "layers" array and the "]}" that closes the
        // array and the controller, so a row must be exactly one JSON object.
        std::string text = std::string(R"({"type": "AnimatorController", "name": "T",
            "parameters": [{"name": "Jump", "type": "bool"}, {"name": "Hit", "type": "trigger"}],
            "layers": [)") + c.layer + "]}";
        AnimatorController out;
        std::string error;
        EXPECT_FALSE(Read(text, out, error));
        // Only a part of the message is looked for, so a row may leave out the outer path: "speed:
        // must not be negative" matches whatever layer and state stand before it.
        EXPECT_THAT(error, HasSubstr(c.expected));
    }
}

// Several rows have two faults, since their "layers" is empty as well. They pass only if the
// missing name or the bad parameter is what gets reported, which ties the reader to checking those
// before the number of layers.
TEST(AnimatorControllerRead, RefusesFaultsOfTheWholeController) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"type": "AnimatorController", "layers": []})", "missing \"name\""},
        {R"({"name": "T", "layers": []})", "a controller needs at least one layer"},
        {R"({"name": "T"})", "missing \"layers\""},
        {R"({"name": "T", "parameters": [{"name": "A", "type": "float"}], "layers": []})",
         "parameters[0].type: expected \"bool\" or \"trigger\""},
        {R"({"name": "T", "parameters": [{"name": "A", "type": "bool"}, {"name": "A", "type": "trigger"}],
             "layers": []})",
         "a second parameter named \"A\""},
        {R"({"name": "T", "parameters": [{"name": "A", "type": "trigger", "default": true}], "layers": []})",
         "a trigger has no default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AnimatorController out;
        std::string error;
        EXPECT_FALSE(Read(c.text, out, error));
        EXPECT_THAT(error, HasSubstr(c.expected));
    }
}

}  // namespace
}  // namespace engine
