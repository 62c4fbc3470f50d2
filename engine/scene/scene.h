// Scene: owns every scene object and runs the frame.
//
// One frame (Frame), in this order:
//   1. start steps of components that have not started;
//   2. fixed steps of FIXED_DELTA_TIME, as many as the scaled time owes: fixed updates,
//      then every FixedStep system (fixed-step tweens, physics, contact callbacks);
//   3. the FrameBegin systems (input), then per-frame updates;
//   4. routines whose wait is over resume, then the Frame systems (per-frame tweens);
//   5. late updates, then the LateFrame systems (camera rig) and Render systems;
//   6. deferred destruction: objects destroyed during the frame go now.
// Time scale 0 stops scaled time, and with it fixed steps, routine waits and scaled tweens.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene_object.h"
#include "engine/scene/routine.h"

namespace engine {

namespace detail {
// A small index per system type, handed out on first use.
size_t NextSystemTypeIndex();
template <class T>
size_t SystemTypeIndex() {
    static const size_t index = NextSystemTypeIndex();
    return index;
}
}  // namespace detail

constexpr float FIXED_DELTA_TIME = 0.02f;
constexpr double HEADLESS_FRAME_TIME = 1.0 / 60.0;

struct Clock {
    double time = 0;            // scaled seconds since the scene began
    double unscaledTime = 0;
    double fixedTime = 0;
    float deltaTime = 0;        // scaled; FIXED_DELTA_TIME inside a fixed step
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
};

// A piece of the engine that runs at a fixed point of the frame (physics, tweens, input,
// camera rig, drawing). Systems are plain objects owned elsewhere; the scene only calls them.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    // Systems run in ascending order within each step: input 100, tweens 200, physics 300,
    // camera rig 400, drawing 900.
    virtual int Order() const = 0;
    virtual void FixedStep(Scene&, float /*dt*/) {}
    virtual void FrameBegin(Scene&) {}
    virtual void Frame(Scene&) {}
    virtual void LateFrame(Scene&) {}
    virtual void Render(Scene&) {}
    // An object is about to be deleted (its components already had OnDestroy).
    virtual void OnObjectDeleted(SceneObject&) {}
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene that static helpers (time, instantiation) act on: the latest one built.
    static Scene* Current() { return _current; }

    SceneObject* CreateObject(std::string_view name, Transform* parent = nullptr);
    // Marks the object and its subtree for deletion at the end of the frame (or, with a
    // delay, at the end of the first frame at least `delaySeconds` of scaled time later).
    void Destroy(SceneObject* object, float delaySeconds = 0);
    void Destroy(Component* component);
    // Deletes now. For teardown and tests, never from inside the object's own callbacks.
    void DestroyImmediate(SceneObject* object);

    const std::vector<SceneObject*>& Roots() const { return _roots; }
    // Slash-separated names, each found at any depth below the one before it.
    SceneObject* FindPath(std::string_view path) const;
    // Visits every object depth-first in sibling order.
    void ForEachObject(const std::function<void(SceneObject&)>& visit) const;
    size_t ObjectCount() const { return _objectCount; }
    // True while the scene itself is being deleted: every object goes, whatever it holds, so
    // OnDestroy handlers can tell a shutdown from one object's destruction.
    bool TearingDown() const { return _tearingDown; }

    // Runs one frame of `unscaledDelta` seconds.
    void Frame(double unscaledDelta);
    // At most this many fixed steps run in one frame; the rest of the owed time is dropped
    // (keeps a stalled window from spiralling).
    void SetMaxFixedStepsPerFrame(int steps) { _maxFixedSteps = steps; }

    Clock& GetClock() { return _clock; }
    const Clock& GetClock() const { return _clock; }
    RoutineScheduler& Routines() { return _routines; }

    // A system owned by someone else (the app's input, renderer, physics world).
    void AddSystem(SceneSystem* system);
    void RemoveSystem(SceneSystem* system);
    // A system the scene owns, made on first use (tweens): `T` needs a Scene& constructor.
    // Found by its type's index, not by a search: every physics query asks for its world.
    template <class T>
    T& System() {
        const size_t id = detail::SystemTypeIndex<T>();
        if (id < _systemsByType.size() && _systemsByType[id]) return *static_cast<T*>(_systemsByType[id]);
        auto owned = std::make_unique<T>(*this);
        T& made = *owned;
        _ownedSystems.push_back(std::move(owned));
        if (id >= _systemsByType.size()) _systemsByType.resize(id + 1, nullptr);
        _systemsByType[id] = &made;
        AddSystem(&made);
        return made;
    }

    // The owned system of type `T` if one was made, else nullptr (never makes one).
    template <class T>
    T* FindSystem() const {
        const size_t id = detail::SystemTypeIndex<T>();
        return id < _systemsByType.size() ? static_cast<T*>(_systemsByType[id]) : nullptr;
    }
    // Scaled time owed to the next fixed step once a frame's steps ran: under FIXED_DELTA_TIME.
    double FixedAccumulator() const { return _fixedAccumulator; }

    // Watched transforms that changed, or whose object's layer changed, since the watcher
    // last forgot them (see Transform::Watch); each once, in the order they were listed.
    const std::vector<Transform*>& WatchedChanges() const { return _watchedChanges; }
    void ForgetWatchedChanges();

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    friend class TemplateBuilder;

    // Lifecycle bookkeeping, driven by SceneObject and Component state changes.
    void OnComponentLive(Component& c);
    void OnComponentDead(Component& c);
    // OnCreate (first time) and OnEnable for components of an object that is active.
    void ActivateComponent(Component& c);
    void ActivateComponents(SceneObject& object);
    void DeactivateComponents(SceneObject& object);
    // After a template is built: every active object of the tree, parents first.
    void CreateTree(SceneObject& object);
    void RunStarts();
    void RunUpdates(UpdateStep step);
    void CompactUpdateLists();
    void DeletePending();
    void DeleteTree(SceneObject* object);
    void RemoveRoot(SceneObject* object);

    static inline Scene* _current = nullptr;

    Clock _clock;
    double _fixedAccumulator = 0;
    int _maxFixedSteps = 8;
    std::vector<SceneObject*> _roots;
    size_t _objectCount = 0;
    std::vector<Component*> _updateLists[UPDATE_STEP_COUNT];
    bool _updateListHoles = false;
    std::vector<Handle<Component>> _startQueue;
    std::vector<Handle<SceneObject>> _destroyQueue;
    struct DelayedDestroy {
        Handle<SceneObject> object;
        double at;
    };
    std::vector<DelayedDestroy> _delayedDestroys;
    std::vector<Handle<Component>> _componentDestroyQueue;
    std::vector<SceneSystem*> _systems;  // sorted by Order()
    std::vector<std::unique_ptr<SceneSystem>> _ownedSystems;
    std::vector<SceneSystem*> _systemsByType;  // owned systems by detail::SystemTypeIndex
    std::vector<Transform*> _watchedChanges;
    RoutineScheduler _routines;
    bool _tearingDown = false;
};

// Scaled time of the current scene, for plain-object code (models) with no scene at hand.
namespace Time {
inline float DeltaTime() { return Scene::Current()->GetClock().deltaTime; }
inline float UnscaledDeltaTime() { return Scene::Current()->GetClock().unscaledDeltaTime; }
inline double GameTime() { return Scene::Current()->GetClock().time; }
inline float TimeScale() { return Scene::Current()->GetClock().timeScale; }
inline void SetTimeScale(float s) { Scene::Current()->GetClock().timeScale = s < 0 ? 0 : s; }
inline uint64_t FrameCount() { return Scene::Current()->GetClock().frameCount; }
}  // namespace Time

}  // namespace engine
