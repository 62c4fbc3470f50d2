// Small scenes for the physics tests: ground, boxes and bodies in one line each, frames of
// 1/60 s, and a component that writes down the contact callbacks it receives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"

namespace engine::test {

constexpr double FRAME = 1.0 / 60;

using Journal = std::vector<std::string>;

// Writes "<object> hit <other>" and "<object> entered <other>" for each callback.
class ContactLog : public Component {
public:
    explicit ContactLog(Journal* journal) : _journal(journal) {}
    std::function<void(const Collision&)> onCollision;
    std::function<void(Collider&)> onTrigger;
    std::vector<Collision> collisions;

    void OnCollisionEnter(const Collision& c) override {
        _journal->push_back(GetSceneObject().Name() + " hit " + c.GetSceneObject().Name());
        collisions.push_back(c);
        if (onCollision) onCollision(c);
    }
    void OnTriggerEnter(Collider& other) override {
        _journal->push_back(GetSceneObject().Name() + " entered " + other.GetSceneObject().Name());
        if (onTrigger) onTrigger(other);
    }

private:
    Journal* _journal;
};

inline Journal Take(Journal& journal) {
    Journal out;
    out.swap(journal);
    return out;
}

class PhysicsScene {
public:
    Scene scene;

    void Frames(int count) {
        for (int i = 0; i < count; ++i) scene.Frame(FRAME);
    }
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }

    SceneObject* Object(const std::string& name, Vec3 position, int layer = 0) {
        SceneObject* o = scene.CreateObject(name);
        o->GetTransform().SetPosition(position);
        o->SetLayer(layer);
        return o;
    }
    BoxCollider* Box(const std::string& name, Vec3 position, Vec3 size, int layer = 0, bool trigger = false) {
        auto* box = Object(name, position, layer)->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return box;
    }
    // A 20 x 1 x 20 slab whose top is at y = 0.
    BoxCollider* Ground(int layer = 0) { return Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, layer); }
    // A dynamic unit cube.
    Rigidbody* Body(const std::string& name, Vec3 position, int layer = 0) {
        SceneObject* o = Object(name, position, layer);
        o->AddComponent<BoxCollider>();
        return o->AddComponent<Rigidbody>();
    }
    ContactLog* Log(SceneObject* o) { return o->AddComponent<ContactLog>(&journal); }

    Journal journal;
};

// Swaps the project settings for a test and puts them back.
class SettingsScope {
public:
    SettingsScope() : _saved(ProjectSettings::Current()) {}
    ~SettingsScope() { ProjectSettings::SetCurrent(_saved); }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

    // Layer `a` and layer `b` no longer collide.
    static void Ignore(int a, int b) {
        ProjectSettings s = ProjectSettings::Current();
        s.collides[static_cast<size_t>(a)] &= ~(1u << b);
        s.collides[static_cast<size_t>(b)] &= ~(1u << a);
        ProjectSettings::SetCurrent(s);
    }

private:
    ProjectSettings _saved;
};

}  // namespace engine::test
