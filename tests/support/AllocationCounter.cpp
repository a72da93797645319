/*
 * Replaces the global operator new and delete so that tests can count heap allocations. The
 * operators pass through a few helpers that add to one process-wide total while at least one
 * AllocationScope is alive; a scope notes the total when it opens and reports the growth since.
 * Plain and aligned memory come from different allocators on Windows, so each form of delete must
 * release through the partner of the new that made the block.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

// A count rather than a flag, so scopes can nest or overlap. Both atomics are constant-initialised
// and thus ready for allocations made by other static constructors.
std::atomic<int> gScopes{0};
std::atomic<std::size_t> gCount{0};

void* allocate(std::size_t size) {
    // Relaxed order is enough because the counters publish no other data. The count goes up before
    // malloc, so a failed attempt is counted too.
    if (gScopes.load(std::memory_order_relaxed) > 0) gCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, but operator new must give a non-null pointer even for size 0.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* allocateNoThrow(std::size_t size) noexcept {
    if (gScopes.load(std::memory_order_relaxed) > 0) gCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::size_t alignment) noexcept {
    if (gScopes.load(std::memory_order_relaxed) > 0) gCount.fetch_add(1, std::memory_order_relaxed);
    // posix_memalign refuses alignments smaller than a pointer: a request for 4 becomes 8 on a
    // 64-bit system.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
#if defined(_WIN32)
    return _aligned_malloc(size == 0 ? 1 : size, alignment);
#else
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) return nullptr;
    return p;
#endif
}

void freeAligned(void* p) noexcept {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

} // namespace

namespace tolvane {
namespace test {

std::size_t allocationCount() noexcept {
    return gCount.load(std::memory_order_relaxed);
}

// The total is never reset; the scope only remembers where it stood.
AllocationScope::AllocationScope() noexcept : start_(gCount.load(std::memory_order_relaxed)) {
    gScopes.fetch_add(1, std::memory_order_relaxed);
}

AllocationScope::~AllocationScope() {
    gScopes.fetch_sub(1, std::memory_order_relaxed);
}

std::size_t AllocationScope::count() const noexcept {
    // What an inner scope sees is also part of the count of a scope around it.
    return gCount.load(std::memory_order_relaxed) - start_;
}

} // namespace test
} // namespace tolvane

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}

void* operator new(std::size_t size, std::align_val_t al) {
    void* p = allocateAligned(size, static_cast<std::size_t>(al));
    // The helper reports failure as null because the nothrow forms share it, so the throwing forms
    // turn that into an exception here.
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, std::align_val_t al) {
    void* p = allocateAligned(size, static_cast<std::size_t>(al));
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateAligned(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateAligned(size, static_cast<std::size_t>(al));
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The size is ignored, since free finds it by itself.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    freeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    freeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    freeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    freeAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    freeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    freeAligned(p);
}
