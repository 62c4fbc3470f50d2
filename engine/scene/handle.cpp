#include "engine/scene/handle.h"

#include <new>

#include "engine/scene/pooled_memory.h"

namespace engine {

namespace {

// Never destroyed: an object of static lifetime may be deleted after everything else.
SizeClassPool<16, 1024>& Blocks() {
    static auto* pool = new SizeClassPool<16, 1024>;
    return *pool;
}

}  // namespace

void* Object::operator new(std::size_t size) { return Blocks().Allocate(size); }

void Object::operator delete(void* block, std::size_t size) noexcept { Blocks().Free(block, size); }

}  // namespace engine

namespace engine::detail {

std::vector<HandleSlot> HandleTable::_slots{HandleSlot{}};
uint32_t HandleTable::_freeHead = 0;
size_t HandleTable::_live = 0;

HandleId HandleTable::Register(Object* object) {
    uint32_t index;
    if (_freeHead != 0) {
        index = _freeHead;
        _freeHead = _slots[index].nextFree;
    } else {
        index = static_cast<uint32_t>(_slots.size());
        _slots.push_back(HandleSlot{});
    }
    HandleSlot& s = _slots[index];
    s.object = object;
    s.nextFree = 0;
    ++_live;
    return {index, s.generation};
}

void HandleTable::Release(HandleId id) {
    if (id.index == 0 || id.index >= _slots.size()) return;
    HandleSlot& s = _slots[id.index];
    if (s.generation != id.generation) return;
    s.object = nullptr;
    // Skip generation 0 on wrap so a default HandleId{index, 0} never matches.
    if (++s.generation == 0) s.generation = 1;
    s.nextFree = _freeHead;
    _freeHead = id.index;
    --_live;
}

}  // namespace engine::detail
