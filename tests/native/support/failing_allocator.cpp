#include "failing_allocator.h"

#include <atomic>
#include <new>

namespace {
std::atomic<std::size_t> failingNumber{0};
std::atomic<std::size_t> count{0};

bool nextAllocationFails()
{
    const std::size_t number = ++count;
    return failingNumber != 0 && number == failingNumber;
}
} // namespace

namespace failing_allocator {
void failAllocation(std::size_t n)
{
    count = 0;
    failingNumber = n;
}

std::size_t allocationCount()
{
    return count;
}
} // namespace failing_allocator

// Replacements for the nothrow forms only; the throwing forms stay the
// runtime's, so each block is freed by the operator delete that matches it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (nextAllocationFails()) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (nextAllocationFails()) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
