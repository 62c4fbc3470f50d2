// PoseDriver: moves the parts of a figure (child objects under its own object) to show the
// state an Animator is in, from an authored PoseSet.
//
// A data asset of type "PoseSet":
//   {"type": "PoseSet", "name": "HeroPoses",
//    "states": [{"name": "Run", "loop": true,
//                "parts": {"Legs/LegL": [{"time": 0, "rotation": [30, 0, 0]},
//                                        {"time": 0.5, "rotation": [-30, 0, 0],
//                                         "position": [0, 0.05, 0], "scale": [1, 0.9, 1]}]}}]}
// A part is a child path from the driver's object. A key gives, at a normalised time in
// [0, 1] (strictly rising within a part), the part's pose relative to its rest pose:
// "rotation" Euler degrees applied after the rest rotation, "position" added to the rest
// position, "scale" multiplying the rest scale; a channel a key leaves out is at rest.
// A looping state wraps from its last key back to its first; a one-shot holds its ends.
// Between keys the pose follows a smooth curve that never overshoots a key (a one-shot
// eases into its ends). Unknown members are refused, naming the member.
//
// What the driver promises:
//   - The rest pose of every part is what the part had when the driver started.
//   - Each late update (after animators advanced, before the camera rig and drawing) every
//     part the set names takes the pose of the animator's current state, blended with the
//     previous state's by the animator's cross-fade weight; a state the set has no pose
//     for reads as the rest pose.
//   - A part path that names no child, and a state of the animator's layer that the set
//     has no pose for, are authoring faults: logged once, at start, naming the asset.
//   - Nothing is allocated, read or logged per frame.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/type_registry.h"
#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"

namespace engine {

template <class T>
class FieldList;
class Animator;
class Transform;

struct PoseKey {
    float time = 0;  // normalised
    Vec3 rotation;   // Euler degrees, after the rest rotation
    Vec3 position;   // added to the rest position
    Vec3 scale{1, 1, 1};  // multiplies the rest scale
};

struct PoseTrack {
    std::string part;  // child path from the driver's object
    std::vector<PoseKey> keys;  // at least one, times strictly rising
};

struct PoseState {
    std::string name;
    bool loop = true;
    std::vector<PoseTrack> tracks;
};

// One part's pose relative to rest.
struct PartOffset {
    Quat rotation;
    Vec3 position;
    Vec3 scale{1, 1, 1};
};

struct PoseSet {
    static constexpr const char* TYPE = "PoseSet";

    std::string name;
    std::vector<PoseState> states;

    const PoseState* FindState(std::string_view stateName) const;
    static bool Read(const Json& json, PoseSet& out, std::string* error);
};

// The offset a track gives at normalised time `t` (wrapped when `loop`, else clamped).
PartOffset SamplePoseTrack(const PoseTrack& track, bool loop, float t);

class PoseDriver : public Component {
public:
    static void Reflect(FieldList<PoseDriver>& f);

    const std::shared_ptr<const PoseSet>& Poses() const { return _poses; }
    // Parts are found and their rest poses taken at Start: set the poses before it.
    void SetPoses(std::shared_ptr<const PoseSet> poses) { _poses = std::move(poses); }
    void SetAnimator(Animator* animator);

    void Start() override;
    void LateUpdate() override;

private:
    struct Part {
        Handle<Transform> transform;
        Vec3 restPosition;
        Quat restRotation;
        Vec3 restScale{1, 1, 1};
        PartOffset current;
        PartOffset previous;
    };

    // Fills each part's `current` or `previous` offset from one state's pose.
    void Sample(std::string_view state, float normalizedTime, bool intoPrevious);
    int PartIndex(std::string_view path) const;

    Handle<Animator> _animator;
    std::shared_ptr<const PoseSet> _poses;
    int _layer = 0;  // the animator layer shown

    std::vector<Part> _parts;
    std::vector<int> _trackPart;  // per track of every state, in order: index into _parts or -1
    std::vector<int> _stateTrackStart;  // per state: its first entry in _trackPart
};

}  // namespace engine
