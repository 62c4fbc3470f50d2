// Transform: every scene object's position, rotation and scale, and its place in the tree.
//
// Local values are the truth; the world matrix is cached and recomputed on demand. Writing
// a transform marks it and everything below it dirty, and flags it as changed so that
// systems mirroring the scene (physics) can pick up what code moved.
#pragma once

#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace engine {

class Transform final : public Component {
public:
    Transform() = default;

    // Hierarchy.
    Transform* Parent() const { return _parent; }
    // Re-parents (nullptr: to the scene root). With worldPositionStays the world pose is
    // kept, else the local values are.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const { return _children[static_cast<size_t>(index)]; }
    const std::vector<Transform*>& Children() const { return _children; }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // Direct-child path "A/B/C" (names of children, exactly as written); nullptr if absent.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;

    // Local pose.
    Vec3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vec3 p);
    Quat LocalRotation() const { return _localRotation; }
    void SetLocalRotation(Quat q);
    Vec3 LocalEulerAngles() const { return _localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(Quat::Euler(degrees)); }
    Vec3 LocalScale() const { return _localScale; }
    void SetLocalScale(Vec3 s);

    // World pose.
    Vec3 Position() const;
    void SetPosition(Vec3 p);
    Quat Rotation() const;
    void SetRotation(Quat q);
    Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::Euler(degrees)); }
    Vec3 LossyScale() const;
    const Mat4& LocalToWorld() const;
    Mat4 WorldToLocal() const { return LocalToWorld().Inverse(); }

    Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
    Vec3 Right() const { return Rotation() * Vec3::Right(); }
    Vec3 Up() const { return Rotation() * Vec3::Up(); }
    Vec3 TransformPoint(Vec3 p) const { return LocalToWorld().MultiplyPoint(p); }
    Vec3 InverseTransformPoint(Vec3 p) const { return WorldToLocal().MultiplyPoint(p); }
    Vec3 TransformDirection(Vec3 d) const { return Rotation() * d; }
    void Translate(Vec3 worldDelta) { SetPosition(Position() + worldDelta); }

    // Set by every write to this transform or an ancestor; cleared by whoever consumes it.
    bool HasChanged() const { return _changed; }
    // Also brings the world pose up to date: MarkDirty stops at a node that is dirty and
    // changed, trusting that nothing below it is clean or unchanged, and a clean node has
    // clean ancestors.
    void ClearChanged() {
        LocalToWorld();
        _changed = false;
    }

    // A system that mirrors transforms (physics) watches those it mirrors, so that it looks
    // only at what changed instead of at all of them: while watched, a transform that changes,
    // or whose object's layer changes, lists itself once in its scene's WatchedChanges().
    // Calls pair up; several watchers of one transform count.
    void Watch() { ++_watchers; }
    void Unwatch();
    // The watcher's own link (to what it keeps for this transform), held here for it.
    void* WatcherLink() const { return _watcherLink; }
    void SetWatcherLink(void* link) { _watcherLink = link; }

    void Summarize(nlohmann::ordered_json&) const override {}
    ~Transform() override;

private:
    friend class SceneObject;
    friend class Scene;

    void MarkDirty();
    void DetachFromParent();
    void ListIfWatched() {
        if (_watchers && !_listed) List();
    }
    void List();
    void Unlist();

    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vec3 _localPosition{};
    Quat _localRotation{};
    Vec3 _localScale{1, 1, 1};
    mutable Mat4 _localToWorld{};
    mutable Quat _worldRotation{};
    mutable bool _dirty = true;
    bool _changed = true;
    bool _listed = false;  // in the scene's WatchedChanges()
    uint32_t _watchers = 0;
    void* _watcherLink = nullptr;
};

}  // namespace engine
