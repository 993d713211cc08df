#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a scope is open:
// operator new and the malloc family alike (JUCE's HeapBlock uses malloc).
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount() noexcept;

    std::size_t count() const noexcept;
};
