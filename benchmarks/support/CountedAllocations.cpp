/*
 * Replaces the global operator new with one that counts each call before going to malloc, and
 * pairs it with deletes that free.
 */
#include "support/CountedAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> allocations { 0 };
}

void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would throw here.
    if (void *p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

std::size_t vantrelisk::bench::allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}
