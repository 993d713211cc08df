/*
 * Replaces the C allocation functions and the global operator new and delete so that each
 * allocating call bumps a per-thread counter, then forwards to glibc's own entry points. The
 * counter and its on switch are thread_local, so allocations made on other threads never add to
 * it. A ScopedAllocationCount zeroes the count and turns counting on when it is built, and turns
 * counting off when it is destroyed. count() reads the running total, and frees are forwarded
 * without being counted.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// glibc's own entry points, so the replacements below can forward to them.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    // False outside any open scope, so allocations made then go uncounted.
    thread_local bool counting = false;
    thread_local std::size_t allocations = 0;

    // Every allocating replacement calls this first; it does nothing unless this thread has a
    // scope open.
    inline void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }
}

// The count is zeroed before counting starts, so it covers this scope alone. Nested scopes share
// one counter: an inner scope resets it, and its destructor stops counting for the outer scope as
// well.
ScopedAllocationCount::ScopedAllocationCount() noexcept
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() noexcept { counting = false; }

std::size_t ScopedAllocationCount::count() const noexcept { return allocations; }

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Counted once per call, whatever pointer or size it is given.
    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    // Reports failure through its return value: 0 when memory came back, ENOMEM when
    // __libc_memalign returned null.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    // Frees are forwarded without counting, so only allocations show in the total.
    void free (void* pointer) { __libc_free (pointer); }
}

// Calls __libc_malloc directly instead of the replaced malloc, so one new is counted once rather
// than twice. A null result becomes std::bad_alloc.
void* operator new (std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size))
        return p;
    throw std::bad_alloc();
}

// Goes through scalar new, which does the counting, so array new adds exactly one.
void* operator new[] (std::size_t size) { return operator new (size); }
// Same count as the throwing form, but a failed allocation returns null instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
// Every delete releases through __libc_free, which pairs with the __libc_malloc used by new. The
// sized forms ignore the size.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
