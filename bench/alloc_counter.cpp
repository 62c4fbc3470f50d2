/*
 * Replaces the global operator new and delete so that heap requests can be counted. Every form of
 * new goes through one of two allocators, plain or aligned, which add to a shared atomic counter
 * before asking the C library for memory. The throwing forms turn a null result into an exception;
 * every delete only frees, so the count never goes down.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every form forwards to malloc/free, so a block allocated by one form and freed by another
// (as the library may do) is still matched; GCC cannot see that and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Constant-initialised, so it is ready for allocations made by constructors of other globals.
std::atomic<uint64_t> g_allocations{0};

void* Allocate(std::size_t size) noexcept {
    // Relaxed is enough: additions are never lost, and the count orders no other memory.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would take for a failure.
    return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a non-zero multiple of the alignment.
    const std::size_t rounded = (size + a - 1) / a * a;
    // 20 bytes aligned to 16 become 35 / 16 * 16 = 32; 0 bytes stay 0 and so take one whole
    // alignment.
    return std::aligned_alloc(a, rounded ? rounded : a);
}

void* OrThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace bench {

uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

bool AllocationCounterActive() {
    uint64_t before = Allocations();
    // A direct call, since a compiler may drop an unused new expression. The probe itself adds to
    // the count, so take any difference before calling this.
    void* volatile probe = ::operator new(1);
    ::operator delete(probe);
    return Allocations() != before;
}

}  // namespace bench

#define TOVI_WEAK __attribute__((weak))

TOVI_WEAK void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
TOVI_WEAK void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
TOVI_WEAK void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
TOVI_WEAK void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
TOVI_WEAK void* operator new(std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
TOVI_WEAK void* operator new[](std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
TOVI_WEAK void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
TOVI_WEAK void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}

// free accepts null, as delete must.
TOVI_WEAK void operator delete(void* p) noexcept { std::free(p); }
TOVI_WEAK void operator delete[](void* p) noexcept { std::free(p); }
TOVI_WEAK void operator delete(void* p, std::size_t) noexcept { std::free(p); }
TOVI_WEAK void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
TOVI_WEAK void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
TOVI_WEAK void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Memory from aligned_alloc is released by plain free, so the alignment is not needed here.
TOVI_WEAK void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
TOVI_WEAK void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
TOVI_WEAK void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
TOVI_WEAK void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
TOVI_WEAK void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
TOVI_WEAK void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
