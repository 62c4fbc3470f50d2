#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/scene/spare_lists.h"

namespace engine {

size_t detail::NextSystemTypeIndex() {
    static size_t next = 0;
    return next++;
}

Scene::Scene() { _current = this; }

void Scene::ForgetWatchedChanges() {
    for (Transform* t : _watchedChanges) t->_listed = false;
    _watchedChanges.clear();
}

Scene::~Scene() {
    _tearingDown = true;
    _routines.StopEverything();
    while (!_roots.empty()) DestroyImmediate(_roots.back());
    _systems.clear();
    _systemsByType.clear();
    _ownedSystems.clear();
    if (_current == this) _current = nullptr;
}

SceneObject* Scene::CreateObject(std::string_view name, Transform* parent) {
    auto* object = new SceneObject(*this, name);
    ++_objectCount;
    if (parent) {
        object->GetTransform()._parent = parent;
        detail::SpareLists<Transform*>::Take(parent->_children);
        detail::SpareLists<Transform*>::MakeRoom(parent->_children);
        parent->_children.push_back(&object->GetTransform());
        object->_activeInHierarchy = parent->GetSceneObject().ActiveInHierarchy();
    } else {
        _roots.push_back(object);
    }
    return object;
}

void Scene::Destroy(SceneObject* object, float delaySeconds) {
    if (!object || object->_destroyPending) return;
    if (delaySeconds > 0) {
        _delayedDestroys.push_back({Handle<SceneObject>(object), _clock.time + AsWritten(delaySeconds)});
        return;
    }
    // Only this object is marked; its subtree reads as pending through it, and goes with it
    // as the tree stands at the end of the frame. Handles stay valid until then.
    object->_destroyPending = true;
    _destroyQueue.push_back(Handle<SceneObject>(object));
}

void Scene::Destroy(Component* component) {
    if (!component) return;
    assert(dynamic_cast<Transform*>(component) == nullptr &&
           "destroy the scene object, not its transform");
    if (component->_destroyQueued) return;
    component->_destroyQueued = true;
    _componentDestroyQueue.push_back(Handle<Component>(component));
}

void Scene::DestroyImmediate(SceneObject* object) {
    if (!object) return;
    DeleteTree(object);
}

// The first object, depth-first in sibling order among `level` and everything below, that is
// named names[i] and has the rest of the names below it. A match that cannot finish the
// path does not hide a later one that can.
static SceneObject* FindChain(const std::vector<Transform*>& level, const std::vector<std::string_view>& names,
                             size_t i) {
    for (Transform* t : level) {
        SceneObject& o = t->GetSceneObject();
        if (o.Name() == names[i]) {
            if (i + 1 == names.size()) return &o;
            if (SceneObject* found = FindChain(t->Children(), names, i + 1)) return found;
        }
        if (SceneObject* found = FindChain(t->Children(), names, i)) return found;
    }
    return nullptr;
}

SceneObject* Scene::FindPath(std::string_view path) const {
    std::vector<std::string_view> names;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (!name.empty()) names.push_back(name);
    }
    if (names.empty()) return nullptr;
    std::vector<Transform*> roots;
    roots.reserve(_roots.size());
    for (SceneObject* r : _roots) roots.push_back(&r->GetTransform());
    return FindChain(roots, names, 0);
}

void Scene::ForEachObject(const std::function<void(SceneObject&)>& visit) const {
    std::vector<SceneObject*> stack(_roots.rbegin(), _roots.rend());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        visit(*o);
        const auto& children = o->GetTransform().Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(&(*it)->GetSceneObject());
    }
}

void Scene::Frame(double unscaledDelta) {
    Scene* previous = _current;
    _current = this;
    Clock& c = _clock;
    ++c.frameCount;
    c.unscaledDeltaTime = static_cast<float>(unscaledDelta);
    c.deltaTime = static_cast<float>(unscaledDelta * c.timeScale);
    c.unscaledTime += unscaledDelta;
    c.time += unscaledDelta * c.timeScale;
    _routines.SetClock(c.time, c.frameCount);

    // 1. Start steps.
    RunStarts();

    // 2. Fixed steps owed by the scaled time.
    _fixedAccumulator += unscaledDelta * c.timeScale;
    int steps = 0;
    // The tolerance keeps float drift from losing a step that 1/60 s frames owe.
    while (_fixedAccumulator + 1e-9 >= FIXED_DELTA_TIME && c.timeScale > 0) {
        _fixedAccumulator -= FIXED_DELTA_TIME;
        if (steps++ >= _maxFixedSteps) continue;
        c.inFixedStep = true;
        float frameDelta = c.deltaTime;
        c.deltaTime = FIXED_DELTA_TIME;
        c.fixedTime += FIXED_DELTA_TIME;
        RunUpdates(UpdateStep::Fixed);
        for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->FixedStep(*this, FIXED_DELTA_TIME);
        c.deltaTime = frameDelta;
        c.inFixedStep = false;
    }
    if (_fixedAccumulator < 0) _fixedAccumulator = 0;

    // 3. Input, then updates.
    for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->FrameBegin(*this);
    RunUpdates(UpdateStep::Frame);

    // 4. Routines, per-frame systems (tweens).
    _routines.ResumeDue();
    for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->Frame(*this);

    // 5. Late updates, camera rig, drawing.
    RunUpdates(UpdateStep::Late);
    for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->LateFrame(*this);
    for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->Render(*this);

    // 6. Deferred destruction.
    DeletePending();
    CompactUpdateLists();
    _current = previous ? previous : this;
}

void Scene::AddSystem(SceneSystem* system) {
    if (std::find(_systems.begin(), _systems.end(), system) != _systems.end()) return;
    auto at = std::upper_bound(_systems.begin(), _systems.end(), system,
                               [](SceneSystem* a, SceneSystem* b) { return a->Order() < b->Order(); });
    _systems.insert(at, system);
}

void Scene::RemoveSystem(SceneSystem* system) {
    _systems.erase(std::remove(_systems.begin(), _systems.end(), system), _systems.end());
}

void Scene::ActivateComponent(Component& c) {
    if (!c._created) {
        c._created = true;
        c.OnCreate();
        // OnCreate may have disabled it, deactivated or destroyed its object.
        if (!c._sceneObject->ActiveInHierarchy() || c._sceneObject->IsDestroyPending()) return;
    }
    if (c._enabled && !c._live) {
        c._live = true;
        c.OnEnable();
        if (c._live) OnComponentLive(c);
    }
}

void Scene::ActivateComponents(SceneObject& object) {
    // By index: a step may add components to the object.
    for (size_t i = 0; i < object._components.size(); ++i) {
        if (!object.ActiveInHierarchy()) return;
        ActivateComponent(*object._components[i]);
    }
}

void Scene::DeactivateComponents(SceneObject& object) {
    for (size_t i = 0; i < object._components.size(); ++i) {
        Component& c = *object._components[i];
        if (c._live) {
            c._live = false;
            c.OnDisable();
            OnComponentDead(c);
        }
        // Now, not at the routines' turn in the frame: reactivated before then, the object
        // must not find its old routines still running.
        _routines.StopAll(c);
    }
}

void Scene::CreateTree(SceneObject& object) {
    if (!object.ActiveInHierarchy()) return;
    ActivateComponents(object);
    const auto& children = object.GetTransform().Children();
    for (size_t i = 0; i < children.size(); ++i) CreateTree(children[i]->GetSceneObject());
}

void Scene::OnComponentLive(Component& c) {
    if (!c._started) {
        if (!c._startQueued) {
            c._startQueued = true;
            _startQueue.push_back(Handle<Component>(&c));
        }
        return;  // joins the update lists after its Start
    }
    for (int step = 0; step < UPDATE_STEP_COUNT; ++step) {
        if (!(c._updateMask & (1u << step)) || c._updateSlot[step] >= 0) continue;
        c._updateSlot[step] = static_cast<int32_t>(_updateLists[step].size());
        _updateLists[step].push_back(&c);
    }
}

void Scene::OnComponentDead(Component& c) {
    for (int step = 0; step < UPDATE_STEP_COUNT; ++step) {
        int32_t slot = c._updateSlot[step];
        if (slot < 0) continue;
        _updateLists[step][static_cast<size_t>(slot)] = nullptr;
        c._updateSlot[step] = -1;
        _updateListHoles = true;
    }
}

void Scene::RunStarts() {
    // Components that become live during a Start are queued and start in this same pass.
    for (size_t i = 0; i < _startQueue.size(); ++i) {
        Component* c = _startQueue[i].Get();
        if (!c) continue;
        if (!c->_live) {  // disabled again before it started: waits for its next enable
            c->_startQueued = false;
            continue;
        }
        c->_startQueued = false;
        c->_started = true;
        c->Start();
        if (c->_live) OnComponentLive(*c);
    }
    _startQueue.clear();
}

void Scene::RunUpdates(UpdateStep step) {
    auto& list = _updateLists[static_cast<int>(step)];
    // Components that join during this step wait for the next one.
    size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        if (!c) continue;
        switch (step) {
            case UpdateStep::Fixed: c->FixedUpdate(); break;
            case UpdateStep::Frame: c->Update(); break;
            case UpdateStep::Late: c->LateUpdate(); break;
        }
    }
}

void Scene::CompactUpdateLists() {
    if (!_updateListHoles) return;
    for (int step = 0; step < UPDATE_STEP_COUNT; ++step) {
        auto& list = _updateLists[step];
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) continue;
            list[i]->_updateSlot[step] = static_cast<int32_t>(out);
            list[out++] = list[i];
        }
        list.resize(out);
    }
    _updateListHoles = false;
}

void Scene::DeletePending() {
    // Delayed destructions whose time has come join this frame's.
    for (size_t i = 0; i < _delayedDestroys.size();) {
        if (_delayedDestroys[i].at <= _clock.time + 1e-9) {
            Destroy(_delayedDestroys[i].object.Get());
            _delayedDestroys[i] = _delayedDestroys.back();
            _delayedDestroys.pop_back();
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < _componentDestroyQueue.size(); ++i) {
        Component* c = _componentDestroyQueue[i].Get();
        if (!c) continue;
        SceneObject& owner = c->GetSceneObject();
        if (c->_live) {
            c->_live = false;
            c->OnDisable();
            OnComponentDead(*c);
        }
        if (c->_created) c->OnDestroy();
        _routines.StopAll(*c);
        auto& list = owner._components;
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].get() == c) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
                ++owner._componentsStamp;
                break;
            }
    }
    _componentDestroyQueue.clear();
    // OnDestroy handlers may destroy more; those join the end of the queue and go too.
    for (size_t i = 0; i < _destroyQueue.size(); ++i)
        if (SceneObject* o = _destroyQueue[i].Get()) DeleteTree(o);
    _destroyQueue.clear();
}

void Scene::DeleteTree(SceneObject* object) {
    object->_destroyPending = true;
    // Children first, last sibling first, so every parent outlives its children's OnDestroy.
    Transform& t = object->GetTransform();
    while (!t._children.empty()) DeleteTree(&t._children.back()->GetSceneObject());
    for (size_t i = object->_components.size(); i-- > 0;) {
        Component& c = *object->_components[i];
        if (c._live) {
            c._live = false;
            c.OnDisable();
            OnComponentDead(c);
        }
    }
    for (size_t i = object->_components.size(); i-- > 0;) {
        Component& c = *object->_components[i];
        if (c._created) c.OnDestroy();
        _routines.StopAll(c);
    }
    for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->OnObjectDeleted(*object);
    if (t._parent)
        t.DetachFromParent();
    else
        RemoveRoot(object);
    --_objectCount;
    delete object;
}

void Scene::RemoveRoot(SceneObject* object) {
    // From the back: teardown removes the last root first, and new roots are the ones that
    // come and go most.
    auto it = std::find(_roots.rbegin(), _roots.rend(), object);
    if (it != _roots.rend()) _roots.erase(std::next(it).base());
}

}  // namespace engine
