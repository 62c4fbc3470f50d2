/*
 * Keeps the links between parent and child transforms and turns local poses into world ones.
 * Setters store local values and mark the subtree dirty; a world read then rebuilds the cached
 * matrix and rotation, going up through dirty ancestors first. World setters convert through the
 * parent and end in the local ones. The same marking walk lists watched transforms in the scene's
 * list of changes, which unwatching and destruction take them out of again.
 */
#include "engine/scene/transform.h"

#include <algorithm>

#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/spare_lists.h"

namespace engine {

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    assert((!parent || !parent->IsChildOf(*this)) && "a transform cannot be parented below itself");
    Vec3 worldPos;
    Quat worldRot;
    Vec3 worldScale;
    // Read before the links change, since world values are computed through the current parent.
    if (worldPositionStays) {
        worldPos = Position();
        worldRot = Rotation();
        worldScale = LossyScale();
    }
    SceneObject& self = GetSceneObject();
    if (_parent)
        DetachFromParent();
    else
        self.GetScene().RemoveRoot(&self);
    _parent = parent;
    if (parent) {
        // Take helps a list that has no storage yet, MakeRoom one that is full; if no spare fits,
        // push_back allocates as usual.
        detail::SpareLists<Transform*>::Take(parent->_children);
        detail::SpareLists<Transform*>::MakeRoom(parent->_children);
        parent->_children.push_back(this);
    } else {
        self.GetScene()._roots.push_back(&self);
    }
    if (worldPositionStays) {
        Quat parentRot = parent ? parent->Rotation() : Quat::Identity();
        Vec3 parentScale = parent ? parent->LossyScale() : Vec3::One();
        _localRotation = (parentRot.Inverse() * worldRot).Normalized();
        // Scales divide per axis: world 6 under a parent of 2 gives local 3. An axis where the
        // parent's scale is 0 cannot be divided, so it takes the world value as it is.
        _localScale = {parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                       parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z};
        _localPosition = parent ? parent->InverseTransformPoint(worldPos) : worldPos;
    }
    MarkDirty();
    // Comes last because it may run OnEnable or OnDisable handlers, which then see the new links
    // and pose.
    self.RefreshActiveInHierarchy(parent ? parent->GetSceneObject().ActiveInHierarchy() : true);
}

// Leaves the object neither under a parent nor among the scene's roots, so the caller must put it
// in one of them.
void Transform::DetachFromParent() {
    if (!_parent) return;
    auto& siblings = _parent->_children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    _parent = nullptr;
}

int Transform::SiblingIndex() const {
    const auto& list = _parent ? _parent->_children : std::vector<Transform*>();
    if (!_parent) {
        const auto& roots = GetSceneObject().GetScene().Roots();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i] == &GetSceneObject()) return static_cast<int>(i);
        return 0;
    }
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (_parent) {
        auto& list = _parent->_children;
        list.erase(std::find(list.begin(), list.end(), this));
        // The index counts positions once this one is taken out: moving A to 1 in A, B, C gives B,
        // A, C. Clamping lets a huge index mean last.
        size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list.size())));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
    } else {
        auto& roots = GetSceneObject().GetScene()._roots;
        SceneObject* self = &GetSceneObject();
        roots.erase(std::find(roots.begin(), roots.end(), self));
        size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(roots.size())));
        roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(at), self);
    }
}

// An empty path returns this transform, and empty or "." parts are skipped, so "./A//B" equals
// "A/B". Among children of the same name the first wins.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        const Transform* next = nullptr;
        for (Transform* child : at->_children)
            if (child->GetSceneObject().Name() == name) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<Transform*>(at);
}

// A transform counts as its own child here, which is how the assert in SetParent also rejects
// parenting to itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == &ancestor) return true;
    return false;
}

void Transform::SetLocalPosition(Vec3 p) {
    _localPosition = p;
    MarkDirty();
}

void Transform::SetLocalRotation(Quat q) {
    _localRotation = q.Normalized();
    MarkDirty();
}

void Transform::SetLocalScale(Vec3 s) {
    _localScale = s;
    MarkDirty();
}

const Mat4& Transform::LocalToWorld() const {
    if (_dirty) {
        Mat4 local = Mat4::TRS(_localPosition, _localRotation, _localScale);
        if (_parent) {
            // Reading the parent cleans it first, so a clean node never has a dirty ancestor;
            // MarkDirty relies on this.
            _localToWorld = _parent->LocalToWorld() * local;
            _worldRotation = (_parent->Rotation() * _localRotation).Normalized();
        } else {
            _localToWorld = local;
            _worldRotation = _localRotation;
        }
        _dirty = false;
    }
    return _localToWorld;
}

Vec3 Transform::Position() const {
    const Mat4& m = LocalToWorld();
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void Transform::SetPosition(Vec3 p) {
    SetLocalPosition(_parent ? _parent->InverseTransformPoint(p) : p);
}

Quat Transform::Rotation() const {
    // Called only to refresh the cached rotation.
    LocalToWorld();
    return _worldRotation;
}

void Transform::SetRotation(Quat q) {
    SetLocalRotation(_parent ? _parent->Rotation().Inverse() * q : q);
}

// Multiplies local scales axis by axis up to the root, ignoring rotations between them.
Vec3 Transform::LossyScale() const {
    Vec3 s = _localScale;
    for (const Transform* t = _parent; t; t = t->_parent) s = Scale(s, t->_localScale);
    return s;
}

void Transform::MarkDirty() {
    // Invariant: a node that is dirty and changed has only dirty, changed descendants, so the
    // walk stops there. Reading a world pose cleans the ancestors along with the node. A
    // watched node that is changed is listed (or its watcher has yet to see it at all), so
    // stopping there loses no listing either.
    if (_dirty && _changed) return;
    // A node read since its last write is changed but clean. The walk must still go through it, as
    // its children may be clean too.
    _dirty = true;
    _changed = true;
    ListIfWatched();
    for (Transform* child : _children) child->MarkDirty();
}

void Transform::List() {
    _listed = true;
    GetSceneObject().GetScene()._watchedChanges.push_back(this);
}

void Transform::Unlist() {
    if (!_listed) return;
    auto& list = GetSceneObject().GetScene()._watchedChanges;
    // Most often the latest one listed: a coin pulled in this frame and picked up.
    auto at = std::find(list.rbegin(), list.rend(), this);
    // A reverse iterator's base is one element further on, so stepping once more first makes
    // base() point at the element found.
    if (at != list.rend()) list.erase(std::next(at).base());
    _listed = false;
}

// Only the last watcher to leave drops the listing and the link; a call with no watchers does
// nothing.
void Transform::Unwatch() {
    if (_watchers > 0 && --_watchers == 0) {
        Unlist();
        _watcherLink = nullptr;
    }
}

Transform::~Transform() {
    // Otherwise the scene's list would keep a pointer to a deleted transform.
    Unlist();
    detail::SpareLists<Transform*>::Give(_children);
}

}  // namespace engine
