/*
 * Reads pose sets from JSON and, in LateUpdate, lays the pose of the Animator's current state over
 * a set of child transforms. Start must come first: it resolves the part paths of the tracks to
 * children, stores their rest transforms and builds the index tables that Sample walks. LateUpdate
 * then asks the Animator for one layer's pose, samples its state, or two states while blending,
 * and writes rest and offset combined to the parts. The tables mirror the order of states and
 * tracks in _poses, so they hold only while that pose set stays unchanged.
 */
#include "engine/animation/pose_driver.h"

#include <cmath>

#include "engine/animation/animator.h"
#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {

namespace {

// Faults name their place as a path into the document ("states[2].parts.Legs/LegL[1].time").
bool Fail(std::string* error, const std::string& where, const std::string& message) {
    if (error) *error = where.empty() ? message : where + ": " + message;
    return false;
}

bool Members(const Json& json, const std::string& where, std::initializer_list<const char*> allowed,
             std::string* error) {
    if (!json.is_object()) return Fail(error, where, "expected an object");
    for (const auto& [key, value] : json.items()) {
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) return Fail(error, where, "unknown member \"" + key + "\"");
    }
    return true;
}

// An absent member leaves `out` as it came. The key still takes part in that channel with that
// value; the curve does not skip over it.
bool OptionalVec3(const Json& json, const char* key, const std::string& where, Vec3& out, std::string* error) {
    if (!json.contains(key)) return true;
    const Json& v = json[key];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        return Fail(error, where + "." + key, "expected 3 numbers");
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    return true;
}

bool ReadKey(const Json& json, const std::string& where, PoseKey& out, std::string* error) {
    if (!Members(json, where, {"time", "rotation", "position", "scale"}, error)) return false;
    if (!json.contains("time")) return Fail(error, where, "missing \"time\"");
    const Json& t = json["time"];
    if (!t.is_number()) return Fail(error, where + ".time", "expected a number");
    out.time = t.get<float>();
    if (!(out.time >= 0 && out.time <= 1)) return Fail(error, where + ".time", "must be within [0, 1]");
    return OptionalVec3(json, "rotation", where, out.rotation, error) &&
           OptionalVec3(json, "position", where, out.position, error) &&
           OptionalVec3(json, "scale", where, out.scale, error);
}

bool ReadState(const Json& json, const std::string& where, PoseState& out, std::string* error) {
    if (!Members(json, where, {"name", "loop", "parts"}, error)) return false;
    if (!json.contains("name") || !json["name"].is_string() || json["name"].get<std::string>().empty())
        return Fail(error, where + ".name", "expected a non-empty string");
    out.name = json["name"].get<std::string>();
    if (json.contains("loop")) {
        if (!json["loop"].is_boolean()) return Fail(error, where + ".loop", "expected true or false");
        out.loop = json["loop"].get<bool>();
    }
    if (!json.contains("parts")) return Fail(error, where, "missing \"parts\"");
    const Json& parts = json["parts"];
    if (!parts.is_object()) return Fail(error, where + ".parts", "expected an object of part paths");
    for (const auto& [path, keys] : parts.items()) {
        std::string at = where + ".parts." + path;
        if (path.empty()) return Fail(error, where + ".parts", "a part path must not be empty");
        if (!keys.is_array() || keys.empty()) return Fail(error, at, "expected a non-empty list of keys");
        PoseTrack& track = out.tracks.emplace_back();
        track.part = path;
        track.keys.resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string keyAt = at + "[" + std::to_string(i) + "]";
            if (!ReadKey(keys[i], keyAt, track.keys[i], error)) return false;
            // Strictly rising times let SampleChannel find its segment with one forward scan; 0,
            // 0.5, 0.5 is refused at the third key.
            if (i > 0 && !(track.keys[i].time > track.keys[i - 1].time))
                return Fail(error, keyAt + ".time", "key times must rise");
        }
    }
    return true;
}

// A key of the track seen as an endless sequence: a loop repeats a loop later and earlier.
struct KeyAt {
    float time;
    Vec3 value;
};

// With keys at 0, 0.4 and 0.8 in a loop, k = -1 gives the last key at -0.2 and k = 3 the first key
// at 1. A one-shot clamps to its end keys instead. `keys` must not be empty, or the wrapping would
// not end; ReadState refuses empty lists.
KeyAt Key(const std::vector<PoseKey>& keys, Vec3 PoseKey::*channel, bool loop, int k) {
    const int n = static_cast<int>(keys.size());
    float shift = 0;
    if (loop) {
        while (k < 0) k += n, shift -= 1;
        while (k >= n) k -= n, shift += 1;
    } else {
        k = k < 0 ? 0 : (k >= n ? n - 1 : k);
    }
    return {keys[static_cast<size_t>(k)].time + shift, keys[static_cast<size_t>(k)].*channel};
}

// Slope at key k from its neighbours; a one-shot eases out of its first and into its last
// key so it settles instead of stopping dead.
Vec3 Slope(const std::vector<PoseKey>& keys, Vec3 PoseKey::*channel, bool loop, int k) {
    const int n = static_cast<int>(keys.size());
    if (!loop && (k <= 0 || k >= n - 1)) return {};
    KeyAt a = Key(keys, channel, loop, k - 1), m = Key(keys, channel, loop, k), b = Key(keys, channel, loop, k + 1);
    if (!(b.time - a.time > 1e-5f)) return {};
    // Values 0, 1, 4 at times 0, 0.25, 0.5 give the middle key (4 - 0) / 0.5 = 8 per unit of
    // normalised time.
    Vec3 slope = (b.value - a.value) * (1 / (b.time - a.time));
    // Flat at a turning point or beside a hold, so a curve never overshoots its keys.
    auto settle = [](float before, float after, float& out) {
        // Values 0, 2, 1 rise by 2 and then fall by 1; the product is negative, so the slope
        // becomes 0 on that axis alone.
        if (before * after <= 0) out = 0;
    };
    settle(m.value.x - a.value.x, b.value.x - m.value.x, slope.x);
    settle(m.value.y - a.value.y, b.value.y - m.value.y, slope.y);
    settle(m.value.z - a.value.z, b.value.z - m.value.z, slope.z);
    return slope;
}

// A cubic through the keys with continuous speed (Hermite with neighbour slopes), so a
// swing or a spin flows through its keys; Euler angles are interpolated as numbers, which
// lets a key say 360 for a whole turn.
Vec3 SampleChannel(const std::vector<PoseKey>& keys, Vec3 PoseKey::*channel, bool loop, float t) {
    const int n = static_cast<int>(keys.size());
    int k = -1;  // the segment runs from key k to key k + 1
    while (k + 1 < n && keys[static_cast<size_t>(k + 1)].time <= t) ++k;
    if (!loop) {
        if (k < 0) return keys.front().*channel;
        if (k >= n - 1) return keys.back().*channel;
    }
    // In a loop with keys at 0.2 and 0.8, t = 0.1 leaves k at -1: the segment runs from the last
    // key at -0.2 to the first at 0.2, so h is 0.4 and s is 0.75.
    KeyAt a = Key(keys, channel, loop, k), b = Key(keys, channel, loop, k + 1);
    float h = b.time - a.time;
    // A loop with keys at both 0 and 1 has a wrap segment of no length; this avoids dividing by
    // it.
    if (!(h > 1e-5f)) return b.value;
    float s = Clamp01((t - a.time) / h);
    float s2 = s * s, s3 = s2 * s;
    // Slopes are per unit of normalised time while the cubic runs over s from 0 to 1, hence the
    // factor h.
    Vec3 ma = Slope(keys, channel, loop, k) * h, mb = Slope(keys, channel, loop, k + 1) * h;
    // At s = 0 only a.value has weight and at s = 1 only b.value, so the curve meets its keys;
    // halfway the values weigh 0.5 each and the slopes 0.125 and -0.125.
    return a.value * (2 * s3 - 3 * s2 + 1) + ma * (s3 - 2 * s2 + s) + b.value * (3 * s2 - 2 * s3) +
           mb * (s3 - s2);
}

// Goes from `a` at 0 to `b` at 1. Rotations are blended as quaternions here, unlike between keys,
// where the angles are interpolated.
PartOffset Mix(const PartOffset& a, const PartOffset& b, float t) {
    return {Slerp(a.rotation, b.rotation, t), Lerp(a.position, b.position, t), Lerp(a.scale, b.scale, t)};
}

}  // namespace

const PoseState* PoseSet::FindState(std::string_view stateName) const {
    for (const PoseState& s : states)
        if (s.name == stateName) return &s;
    return nullptr;
}

bool PoseSet::Read(const Json& json, PoseSet& out, std::string* error) {
    if (!Members(json, "", {"type", "name", "states"}, error)) return false;
    if (!json.contains("name") || !json["name"].is_string() || json["name"].get<std::string>().empty())
        return Fail(error, "name", "expected a non-empty string");
    out.name = json["name"].get<std::string>();
    if (!json.contains("states")) return Fail(error, "", "missing \"states\"");
    const Json& states = json["states"];
    if (!states.is_array()) return Fail(error, "states", "expected a list");
    out.states.resize(states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        std::string at = "states[" + std::to_string(i) + "]";
        if (!ReadState(states[i], at, out.states[i], error)) return false;
        // Comparing addresses works because `states` was sized before the loop and FindState
        // returns the first match, so a repeated name yields the earlier element.
        if (out.FindState(out.states[i].name) != &out.states[i])
            return Fail(error, at + ".name", "a second state named \"" + out.states[i].name + "\"");
    }
    return true;
}

PartOffset SamplePoseTrack(const PoseTrack& track, bool loop, float t) {
    const std::vector<PoseKey>& keys = track.keys;
    // A loop keeps the fraction, so 2.25 becomes 0.25 and -0.25 becomes 0.75; a one-shot stays at
    // its end, 1.3 becoming 1.
    t = loop ? t - std::floor(t) : Clamp01(t);
    return {Quat::Euler(SampleChannel(keys, &PoseKey::rotation, loop, t)),
            SampleChannel(keys, &PoseKey::position, loop, t), SampleChannel(keys, &PoseKey::scale, loop, t)};
}

void PoseDriver::Reflect(FieldList<PoseDriver>& f) {
    f.Field("_animator", &PoseDriver::_animator)
        .Field("_poses", &PoseDriver::_poses)
        .Field("_layer", &PoseDriver::_layer);
}

void PoseDriver::SetAnimator(Animator* animator) { _animator = animator; }

// Compares the transforms found, not the path text, so paths that lead to the same child share one
// entry.
int PoseDriver::PartIndex(std::string_view path) const {
    for (size_t i = 0; i < _parts.size(); ++i) {
        Transform* t = _parts[i].transform.Get();
        if (t && t == GetTransform().Find(path)) return static_cast<int>(i);
    }
    return -1;
}

// The rest values are the children's local transforms at this moment, so the children must not be
// posed yet.
void PoseDriver::Start() {
    _parts.clear();
    _trackPart.clear();
    _stateTrackStart.clear();
    const std::string where = "PoseDriver on '" + GetSceneObject().Path() + "': ";
    if (!_poses) {
        Log::Error(where + "has no poses");
        return;
    }
    for (const PoseState& state : _poses->states) {
        // States with 2 and 3 tracks get the starts 0 and 2, with 5 entries in _trackPart.
        _stateTrackStart.push_back(static_cast<int>(_trackPart.size()));
        for (const PoseTrack& track : state.tracks) {
            Transform* part = GetTransform().Find(track.part);
            if (!part) {
                Log::Error(where + "poses \"" + _poses->name + "\" state \"" + state.name + "\" names part \"" +
                           track.part + "\", which is no child here");
                // The placeholder keeps one entry per track; without it the tracks after this one
                // would drive the wrong parts.
                _trackPart.push_back(-1);
                continue;
            }
            int index = PartIndex(track.part);
            if (index < 0) {
                index = static_cast<int>(_parts.size());
                Part& p = _parts.emplace_back();
                p.transform = part;
                p.restPosition = part->LocalPosition();
                p.restRotation = part->LocalRotation();
                p.restScale = part->LocalScale();
            }
            _trackPart.push_back(index);
        }
    }
    // The parts are ready by now, so an animator given later through SetAnimator still drives
    // them; only the name check below is skipped.
    Animator* animator = _animator.Get();
    if (!animator) {
        Log::Error(where + "has no animator");
        return;
    }
    const auto& controller = animator->Controller();
    if (controller && _layer >= 0 && static_cast<size_t>(_layer) < controller->layers.size())
        for (const AnimatorState& state : controller->layers[static_cast<size_t>(_layer)].states)
            if (!_poses->FindState(state.name))
                Log::Error(where + "poses \"" + _poses->name + "\" have no pose for state \"" + state.name + "\" of " +
                           controller->name);
}

void PoseDriver::Sample(std::string_view stateName, float normalizedTime, bool intoPrevious) {
    // Resetting all parts first keeps one without a track in this state from holding its offset
    // from the last frame; an unknown state leaves them all at the default.
    for (Part& p : _parts) (intoPrevious ? p.previous : p.current) = PartOffset{};
    const PoseState* state = _poses->FindState(stateName);
    if (!state) return;
    size_t track = static_cast<size_t>(_stateTrackStart[static_cast<size_t>(state - _poses->states.data())]);
    for (const PoseTrack& t : state->tracks) {
        // The index advances before the skip, so a missing part does not shift the tracks after
        // it.
        int part = _trackPart[track++];
        if (part < 0) continue;
        Part& p = _parts[static_cast<size_t>(part)];
        (intoPrevious ? p.previous : p.current) = SamplePoseTrack(t, state->loop, normalizedTime);
    }
}

void PoseDriver::LateUpdate() {
    Animator* animator = _animator.Get();
    if (!animator || !_poses || _parts.empty()) return;
    AnimatorLayerPose pose = animator->Pose(_layer);
    Sample(pose.state, pose.normalizedTime, false);
    bool blending = !pose.previousState.empty() && pose.previousWeight > 0;
    if (blending) Sample(pose.previousState, pose.previousNormalizedTime, true);
    for (Part& p : _parts) {
        Transform* t = p.transform.Get();
        if (!t) continue;
        PartOffset o = blending ? Mix(p.current, p.previous, pose.previousWeight) : p.current;
        // A weight below 1 draws the offset back toward the default one; at 0 nothing of the pose
        // remains.
        if (pose.layerWeight < 1) o = Mix(PartOffset{}, o, Clamp01(pose.layerWeight));
        // Built from the stored rest values rather than the current transform, so offsets do not
        // add up from frame to frame. Local changes made to a part elsewhere are overwritten.
        t->SetLocalPosition(p.restPosition + o.position);
        t->SetLocalRotation(p.restRotation * o.rotation);
        t->SetLocalScale({p.restScale.x * o.scale.x, p.restScale.y * o.scale.y, p.restScale.z * o.scale.z});
    }
}

}  // namespace engine
