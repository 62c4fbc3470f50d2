#include "engine/physics/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "engine/scene/pooled_memory.h"

namespace engine::BulletMemory {

namespace {

// Requests up to this size are kept for reuse, in classes this far apart. Bullet's recurring
// blocks (tree nodes, proxies, collision algorithms, small arrays) are all well under it.
constexpr size_t SMALL_LIMIT = 1024;
constexpr size_t CLASS_STEP = 16;
constexpr size_t CLASS_COUNT = SMALL_LIMIT / CLASS_STEP;
constexpr uint32_t LARGE = 0xffffffffu;

// In front of every block, keeping what follows as aligned as malloc's own.
struct alignas(std::max_align_t) Header {
    union {
        uint32_t sizeClass;
        Header* next;  // while on a free list
    };
};

struct Heap {
    std::mutex lock;
    Header* free[CLASS_COUNT] = {};
    std::atomic<uint64_t> systemAllocations{0};
};

// Never destroyed: Bullet objects of static lifetime may be freed after everything else.
Heap& TheHeap() {
    static Heap* heap = new Heap;
    return *heap;
}

void* Allocate(size_t size) {
    Heap& heap = TheHeap();
    const size_t k = size == 0 ? 0 : (size - 1) / CLASS_STEP;
    if (POOLED_MEMORY && k < CLASS_COUNT) {
        {
            std::lock_guard<std::mutex> guard(heap.lock);
            if (Header* h = heap.free[k]) {
                heap.free[k] = h->next;
                h->sizeClass = static_cast<uint32_t>(k);
                return h + 1;
            }
        }
        heap.systemAllocations.fetch_add(1, std::memory_order_relaxed);
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + (k + 1) * CLASS_STEP));
        if (!h) return nullptr;
        h->sizeClass = static_cast<uint32_t>(k);
        return h + 1;
    }
    heap.systemAllocations.fetch_add(1, std::memory_order_relaxed);
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->sizeClass = LARGE;
    return h + 1;
}

void Free(void* block) {
    if (!block) return;
    Header* h = static_cast<Header*>(block) - 1;
    if (h->sizeClass == LARGE) {
        std::free(h);
        return;
    }
    Heap& heap = TheHeap();
    const uint32_t k = h->sizeClass;
    std::lock_guard<std::mutex> guard(heap.lock);
    h->next = heap.free[k];
    heap.free[k] = h;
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

uint64_t SystemAllocations() { return TheHeap().systemAllocations.load(std::memory_order_relaxed); }

}  // namespace engine::BulletMemory
