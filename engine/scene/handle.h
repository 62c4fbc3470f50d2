// Weak, generational handles to scene objects and components.
//
// Every `Object` (a scene object or a component) takes a slot in one process-wide table
// when it is constructed and gives it back when it is deleted. A `Handle<T>` holds the
// slot index and the slot's generation at the time it was taken; once the object is gone
// the generation no longer matches and the handle reads empty. Code that keeps a scene
// object across frames (routines, tweens, models) keeps a handle, never a raw pointer.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Object;

struct HandleId {
    uint32_t index = 0;  // 0 is never a live slot
    uint32_t generation = 0;
    constexpr bool operator==(const HandleId&) const = default;
};

namespace detail {
struct HandleSlot {
    Object* object = nullptr;
    uint32_t generation = 1;
    uint32_t nextFree = 0;
};

class HandleTable {
public:
    static HandleId Register(Object* object);
    static void Release(HandleId id);
    static Object* Resolve(HandleId id) {
        if (id.index == 0 || id.index >= _slots.size()) return nullptr;
        const HandleSlot& s = _slots[id.index];
        return s.generation == id.generation ? s.object : nullptr;
    }
    static size_t LiveCount() { return _live; }

private:
    static std::vector<HandleSlot> _slots;  // [0] is the never-live null slot
    static uint32_t _freeHead;
    static size_t _live;
};
}  // namespace detail

// Base of everything a handle can name. Not copyable: identity is the slot.
//
// Scene objects and components are made and deleted all through a run (the track is laid
// ahead and removed behind), so their memory comes from free lists by size that keep what
// was given back: a steady run allocates none. Sanitizer builds take each from the heap, so
// a use after deletion is still caught.
class Object {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    Object() : _id(detail::HandleTable::Register(this)) {}
    virtual ~Object() { detail::HandleTable::Release(_id); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HandleId Id() const { return _id; }
    // Scene objects and components answer true between their destruction and their deletion
    // at the end of the frame.
    virtual bool IsDestroyPending() const { return false; }

private:
    HandleId _id;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(const T* object) : _id(object ? object->Id() : HandleId{}) {}

    // The object, or nullptr once it has been deleted (or if the handle was never set).
    T* Get() const { return static_cast<T*>(detail::HandleTable::Resolve(_id)); }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const {
        T* p = Get();
        assert(p && "handle is empty: check it before use, its object may be gone");
        return p;
    }
    T& operator*() const { return *operator->(); }
    bool operator==(const Handle& o) const { return _id == o._id; }
    HandleId Id() const { return _id; }
    void Reset() { _id = {}; }

private:
    HandleId _id;
};

}  // namespace engine
