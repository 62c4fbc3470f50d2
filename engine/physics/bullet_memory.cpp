#include "engine/physics/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstddef>

#include "engine/scene/pooled_memory.h"

namespace engine::BulletMemory {

namespace {

// Requests up to 1 KiB are kept for reuse, in classes 16 bytes apart. Bullet's recurring
// blocks (tree nodes, proxies, collision algorithms, small arrays) are all well under it.
using Pool = SizeClassPool<16, 1024 + 16, MallocHeap>;

// In front of every block: Bullet frees without saying the size. Keeps what follows as
// aligned as the heap's own blocks.
struct alignas(std::max_align_t) Header {
    size_t size;  // of the whole block, header included
};

// Never destroyed: Bullet objects of static lifetime may be freed after everything else.
Pool& TheHeap() {
    static Pool* heap = new Pool;
    return *heap;
}

void* Allocate(size_t size) {
    const size_t whole = sizeof(Header) + size;
    auto* h = static_cast<Header*>(TheHeap().Allocate(whole));
    if (!h) return nullptr;
    h->size = whole;
    return h + 1;
}

void Free(void* block) {
    if (!block) return;
    Header* h = static_cast<Header*>(block) - 1;
    TheHeap().Free(h, h->size);
}

// Before any Bullet object of the program can be made.
[[maybe_unused]] const bool INSTALLED_AT_START = [] {
    Install();
    return true;
}();

}  // namespace

void Install() {
    static const bool installed = [] {
        TheHeap();
        btAlignedAllocSetCustom(&Allocate, &Free);
        return true;
    }();
    (void)installed;
}

uint64_t SystemAllocations() { return TheHeap().HeapAllocations(); }

}  // namespace engine::BulletMemory
