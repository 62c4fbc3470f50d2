// Memory that is given back kept for reuse: free lists of blocks by size (scene objects,
// components, routine frames, Bullet's blocks), so a steady run stops asking the heap once
// it has held its most. Sanitizer builds return every block to the heap at once, so that a
// use after free is still caught.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace engine {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool POOLED_MEMORY = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool POOLED_MEMORY = false;
#else
inline constexpr bool POOLED_MEMORY = true;
#endif
#else
inline constexpr bool POOLED_MEMORY = true;
#endif

// Where a pool's blocks come from: operator new (what the program's allocation counts see),
// or malloc for a library that allocates through C hooks (null when memory runs out).
struct NewDeleteHeap {
    static void* Take(std::size_t size) { return ::operator new(size); }
    static void Give(void* block) noexcept { ::operator delete(block); }
};
struct MallocHeap {
    static void* Take(std::size_t size) { return std::malloc(size); }
    static void Give(void* block) noexcept { std::free(block); }
};

// Blocks of up to LIMIT bytes in classes STEP bytes apart (STEP a multiple of the heap's own
// alignment); a block given back waits on its class's list for the next request of that
// class. Larger requests, and every request in sanitizer builds, are HEAP's. A block is
// given back with the size it was asked for. Thread-safe; never gives memory back to the
// heap, so make one that lives as long as the program.
template <std::size_t STEP, std::size_t LIMIT, class HEAP = NewDeleteHeap>
class SizeClassPool {
public:
    void* Allocate(std::size_t size) {
        if (!Pooled(size)) return Heap(size);
        const std::size_t k = Class(size);
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (Block* b = _free[k]) {
                _free[k] = b->next;
                return b;
            }
        }
        return Heap((k + 1) * STEP);
    }

    void Free(void* block, std::size_t size) noexcept {
        if (!block) return;
        if (!Pooled(size)) {
            HEAP::Give(block);
            return;
        }
        const std::size_t k = Class(size);
        auto* b = static_cast<Block*>(block);
        std::lock_guard<std::mutex> guard(_lock);
        b->next = _free[k];
        _free[k] = b;
    }

    // Blocks taken from the heap so far.
    uint64_t HeapAllocations() const { return _heapAllocations.load(std::memory_order_relaxed); }

    // Whether a block of this size comes from the lists (else straight from the heap).
    static constexpr bool Pooled(std::size_t size) { return POOLED_MEMORY && size <= LIMIT; }

private:
    struct Block {
        Block* next;
    };
    static constexpr std::size_t Class(std::size_t size) { return size == 0 ? 0 : (size - 1) / STEP; }
    void* Heap(std::size_t size) {
        _heapAllocations.fetch_add(1, std::memory_order_relaxed);
        return HEAP::Take(size);
    }

    std::mutex _lock;  // uncontended and cheap: a scene may run on any thread
    Block* _free[LIMIT / STEP] = {};
    std::atomic<uint64_t> _heapAllocations{0};
};

}  // namespace engine
