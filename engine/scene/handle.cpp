#include "engine/scene/handle.h"

#include <new>

namespace engine {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool POOLED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool POOLED = false;
#else
constexpr bool POOLED = true;
#endif
#else
constexpr bool POOLED = true;
#endif

// Blocks of 16-byte steps up to POOLED_LIMIT; larger objects are rare and go to the heap.
constexpr std::size_t STEP = 16;
constexpr std::size_t POOLED_LIMIT = 1024;

struct FreeBlock {
    FreeBlock* next;
};

FreeBlock*& FreeList(std::size_t size) {
    static FreeBlock* lists[POOLED_LIMIT / STEP + 1] = {};
    return lists[(size + STEP - 1) / STEP];
}

}  // namespace

void* Object::operator new(std::size_t size) {
    if (!POOLED || size > POOLED_LIMIT) return ::operator new(size);
    FreeBlock*& list = FreeList(size);
    if (!list) return ::operator new((size + STEP - 1) / STEP * STEP);
    FreeBlock* block = list;
    list = block->next;
    return block;
}

void Object::operator delete(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (!POOLED || size > POOLED_LIMIT) {
        ::operator delete(block);
        return;
    }
    FreeBlock*& list = FreeList(size);
    auto* free = static_cast<FreeBlock*>(block);
    free->next = list;
    list = free;
}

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
