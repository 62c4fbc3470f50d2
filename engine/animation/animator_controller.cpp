/*
 * Turns a parsed JSON document into an AnimatorController, checking values on the way and stopping
 * at the first fault. Read takes the parameters first, then goes layer by layer through the states
 * and after them the transitions, because conditions and transitions refer by name to things that
 * must already be there. Those names become indices into the parameter and state vectors, so
 * reordering either vector afterwards would redirect them. One Reader is handed down through the
 * free functions and carries the caller's error string, while false travels back up.
 */
#include "engine/animation/animator_controller.h"

#include <initializer_list>

namespace engine {

// Gives the first match in list order, or -1. ReadLayer leans on that order to spot a repeated
// name, so a search that returned some other match would break its duplicate check.
int AnimatorLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

namespace {

// Every reader below names the place of a fault as a path into the document
// ("layers[0].transitions[3].to") so that an author can find it.
class Reader {
public:
    explicit Reader(std::string* error) : _error(error) {}

    // Returns false whatever happens, so a caller can report and give up in one return statement.
    // A null error string drops the message, but the read still fails.
    bool Fail(const std::string& where, const std::string& message) {
        if (_error) *_error = where.empty() ? message : where + ": " + message;
        return false;
    }

    // Checks only that the value is an object whose member names are all in the list; presence and
    // type of the members are left to the calls that follow.
    bool Object(const Json& json, const std::string& where, std::initializer_list<const char*> allowed) {
        if (!json.is_object()) return Fail(where, "expected an object");
        for (const auto& [key, value] : json.items()) {
            bool known = false;
            for (const char* a : allowed) known = known || key == a;
            if (!known) return Fail(where, "unknown member \"" + key + "\"");
        }
        return true;
    }

    // A missing member is reported at the parent's path, a wrong or empty one at its own path.
    // `out` changes only on success.
    bool String(const Json& json, const char* key, const std::string& where, std::string& out) {
        if (!json.contains(key)) return Fail(where, std::string("missing \"") + key + "\"");
        const Json& v = json[key];
        if (!v.is_string() || v.get<std::string>().empty())
            return Fail(where + "." + key, "expected a non-empty string");
        out = v.get<std::string>();
        return true;
    }

    // Leaves `out` as it is when the member is absent.
    enum Sign { NOT_NEGATIVE, POSITIVE };
    bool OptionalNumber(const Json& json, const char* key, const std::string& where, float& out, Sign sign) {
        if (!json.contains(key)) return true;
        const Json& v = json[key];
        if (!v.is_number()) return Fail(where + "." + key, "expected a number");
        float f = v.get<float>();
        // The tests are negated so that a NaN, for which both comparisons are false, is refused as
        // well.
        if (sign == POSITIVE ? !(f > 0) : !(f >= 0))
            return Fail(where + "." + key, sign == POSITIVE ? "must be above 0" : "must not be negative");
        out = f;
        return true;
    }

    bool OptionalBool(const Json& json, const char* key, const std::string& where, bool& out) {
        if (!json.contains(key)) return true;
        if (!json[key].is_boolean()) return Fail(where + "." + key, "expected true or false");
        out = json[key].get<bool>();
        return true;
    }

    // On success `out` points at a list the caller can loop over without a null check: the member
    // itself, or a shared empty list when an optional member is absent. In the first case it
    // points into `json`, so it must not outlive the document.
    bool Array(const Json& json, const char* key, const std::string& where, const Json*& out,
               bool required) {
        static const Json EMPTY = Json::array();
        out = &EMPTY;
        if (!json.contains(key)) return required ? Fail(where, std::string("missing \"") + key + "\"") : true;
        if (!json[key].is_array()) return Fail(where + "." + key, "expected a list");
        out = &json[key];
        return true;
    }

private:
    std::string* _error;
};

// Builds the path of one list element: an empty `where` with "layers" and 0 gives "layers[0]", and
// passing that back with "states" and 2 gives "layers[0].states[2]".
std::string Index(const std::string& where, const char* key, size_t i) {
    return (where.empty() ? std::string() : where + ".") + key + "[" + std::to_string(i) + "]";
}

bool ReadParameter(Reader& r, const Json& json, const std::string& where, AnimatorParameter& out) {
    std::string type;
    if (!r.Object(json, where, {"name", "type", "default"}) || !r.String(json, "name", where, out.name) ||
        !r.String(json, "type", where, type))
        return false;
    if (type == "bool")
        out.type = AnimatorParameterType::Bool;
    else if (type == "trigger")
        out.type = AnimatorParameterType::Trigger;
    else
        return r.Fail(where + ".type", "expected \"bool\" or \"trigger\", got \"" + type + "\"");
    if (out.type == AnimatorParameterType::Trigger && json.contains("default"))
        return r.Fail(where, "a trigger has no default");
    return r.OptionalBool(json, "default", where, out.defaultValue);
}

bool ReadState(Reader& r, const Json& json, const std::string& where, AnimatorState& out) {
    const Json* events = nullptr;
    if (!r.Object(json, where, {"name", "length", "loop", "speed", "events"}) ||
        !r.String(json, "name", where, out.name))
        return false;
    // ReadTransition takes this name in "from" as the wildcard before it looks at the states, so a
    // state so named could not be chosen as a source.
    if (out.name == AnimatorController::ANY_STATE_NAME)
        return r.Fail(where + ".name", "\"Any\" stands for every state and cannot name one");
    // OptionalNumber accepts an absent member, so a required number needs its own presence check
    // first.
    if (!json.contains("length")) return r.Fail(where, "missing \"length\"");
    if (!r.OptionalNumber(json, "length", where, out.length, Reader::POSITIVE) ||
        !r.OptionalBool(json, "loop", where, out.loop) ||
        !r.OptionalNumber(json, "speed", where, out.speed, Reader::NOT_NEGATIVE) ||
        !r.Array(json, "events", where, events, false))
        return false;
    out.events.resize(events->size());
    for (size_t i = 0; i < events->size(); ++i) {
        std::string at = Index(where, "events", i);
        const Json& e = (*events)[i];
        if (!r.Object(e, at, {"time", "name"}) || !r.String(e, "name", at, out.events[i].name))
            return false;
        if (!e.contains("time")) return r.Fail(at, "missing \"time\"");
        if (!r.OptionalNumber(e, "time", at, out.events[i].time, Reader::NOT_NEGATIVE)) return false;
    }
    return true;
}

bool ReadCondition(Reader& r, const Json& json, const std::string& where, const AnimatorController& controller,
                   AnimatorCondition& out) {
    if (!r.Object(json, where, {"bool", "equals", "trigger"})) return false;
    const bool isBool = json.contains("bool");
    // Equal flags mean that both members are present or neither is, so this one comparison refuses
    // both cases.
    if (isBool == json.contains("trigger")) return r.Fail(where, "expected one of \"bool\" or \"trigger\"");
    std::string name;
    if (!r.String(json, isBool ? "bool" : "trigger", where, name)) return false;
    out.parameter = controller.FindParameter(name);
    if (out.parameter < 0) return r.Fail(where, "unknown parameter \"" + name + "\"");
    const AnimatorParameterType wanted = isBool ? AnimatorParameterType::Bool : AnimatorParameterType::Trigger;
    if (controller.parameters[static_cast<size_t>(out.parameter)].type != wanted)
        return r.Fail(where, "parameter \"" + name + "\" is not a " + (isBool ? "bool" : "trigger"));
    if (!isBool && json.contains("equals")) return r.Fail(where, "a trigger condition takes no \"equals\"");
    // Set before the optional read, so {"bool": "Jump"} alone means that Jump must be true.
    out.equals = true;
    return r.OptionalBool(json, "equals", where, out.equals);
}

bool ReadTransition(Reader& r, const Json& json, const std::string& where, const AnimatorController& controller,
                    const AnimatorLayer& layer, AnimatorTransition& out) {
    std::string from, to;
    const Json* conditions = nullptr;
    if (!r.Object(json, where, {"from", "to", "exitTime", "duration", "conditions"}) ||
        !r.String(json, "from", where, from) || !r.String(json, "to", where, to))
        return false;
    // Tested by name before the lookup because ANY_STATE and a failed FindState are both -1; the
    // check below would otherwise refuse the wildcard as an unknown state.
    if (from == AnimatorController::ANY_STATE_NAME) {
        out.from = AnimatorTransition::ANY_STATE;
    } else {
        out.from = layer.FindState(from);
        if (out.from < 0) return r.Fail(where + ".from", "no state \"" + from + "\" in this layer");
    }
    // "Any" fails here, since ReadState lets no state carry that name.
    out.to = layer.FindState(to);
    if (out.to < 0) return r.Fail(where + ".to", "no state \"" + to + "\" in this layer");
    // Presence decides, not the value: an exitTime of 0 still counts as one.
    out.hasExitTime = json.contains("exitTime");
    if (!r.OptionalNumber(json, "exitTime", where, out.exitTime, Reader::NOT_NEGATIVE) ||
        !r.OptionalNumber(json, "duration", where, out.duration, Reader::NOT_NEGATIVE) ||
        !r.Array(json, "conditions", where, conditions, false))
        return false;
    out.conditions.resize(conditions->size());
    for (size_t i = 0; i < conditions->size(); ++i)
        if (!ReadCondition(r, (*conditions)[i], Index(where, "conditions", i), controller, out.conditions[i]))
            return false;
    // A duration alone is not enough, as it says how long the blend takes and not when it starts.
    if (!out.hasExitTime && out.conditions.empty())
        return r.Fail(where, "needs an \"exitTime\" or a condition, or it would fire every frame");
    return true;
}

bool ReadLayer(Reader& r, const Json& json, const std::string& where, const AnimatorController& controller,
               AnimatorLayer& out) {
    const Json *states = nullptr, *transitions = nullptr;
    if (!r.Object(json, where, {"name", "weight", "defaultState", "states", "transitions"}) ||
        !r.String(json, "name", where, out.name) ||
        !r.OptionalNumber(json, "weight", where, out.defaultWeight, Reader::NOT_NEGATIVE) ||
        !r.Array(json, "states", where, states, true) ||
        !r.Array(json, "transitions", where, transitions, false))
        return false;
    if (out.defaultWeight > 1) return r.Fail(where + ".weight", "must be at most 1");
    if (states->empty()) return r.Fail(where + ".states", "a layer needs at least one state");
    out.states.resize(states->size());
    for (size_t i = 0; i < states->size(); ++i) {
        std::string at = Index(where, "states", i);
        if (!ReadState(r, (*states)[i], at, out.states[i])) return false;
        // For Idle, Run, Idle the third read finds index 0 instead of 2 and fails. In a fresh
        // layer the slots not read yet have empty names, which cannot match because String refuses
        // empty ones.
        if (out.FindState(out.states[i].name) != static_cast<int>(i))
            return r.Fail(at, "a second state named \"" + out.states[i].name + "\"");
    }
    // Without "defaultState" the layer begins in its first state, which exists because an empty
    // list was refused above.
    out.defaultState = 0;
    if (json.contains("defaultState")) {
        std::string name;
        if (!r.String(json, "defaultState", where, name)) return false;
        out.defaultState = out.FindState(name);
        if (out.defaultState < 0) return r.Fail(where + ".defaultState", "no state \"" + name + "\" in this layer");
    }
    // Read after all the states so that a transition may lead to a state listed anywhere in the
    // layer.
    out.transitions.resize(transitions->size());
    for (size_t i = 0; i < transitions->size(); ++i)
        if (!ReadTransition(r, (*transitions)[i], Index(where, "transitions", i), controller, out,
                            out.transitions[i]))
            return false;
    return true;
}

}  // namespace

// Fills `out` in place as it goes, so after a false return it may hold a partly read controller.
// "type" is allowed as a member, but its value is not examined here.
bool AnimatorController::Read(const Json& json, AnimatorController& out, std::string* error) {
    Reader r(error);
    const Json *parameters = nullptr, *layers = nullptr;
    if (!r.Object(json, "", {"type", "name", "parameters", "layers"}) || !r.String(json, "name", "", out.name) ||
        !r.Array(json, "parameters", "", parameters, false) || !r.Array(json, "layers", "", layers, true))
        return false;
    out.parameters.resize(parameters->size());
    for (size_t i = 0; i < parameters->size(); ++i) {
        std::string at = Index("", "parameters", i);
        if (!ReadParameter(r, (*parameters)[i], at, out.parameters[i])) return false;
        if (out.FindParameter(out.parameters[i].name) != static_cast<int>(i))
            return r.Fail(at, "a second parameter named \"" + out.parameters[i].name + "\"");
    }
    if (layers->empty()) return r.Fail("layers", "a controller needs at least one layer");
    out.layers.resize(layers->size());
    for (size_t i = 0; i < layers->size(); ++i)
        if (!ReadLayer(r, (*layers)[i], Index("", "layers", i), out, out.layers[i])) return false;
    return true;
}

}  // namespace engine
