#pragma once

#include <cstddef>

// Counts the allocations the library makes for records, their texts and its
// heap buffers, and the blocks it gives back; can make a chosen allocation
// fail.
namespace failing_allocator {

// The n-th allocation from now on fails (1 is the next); 0 fails none.
void failAllocation(std::size_t n);
// Allocations since the last failAllocation call.
std::size_t allocationCount();
// Blocks taken and not yet given back, across all threads.
long liveBlocks();

// Makes allocation n fail for the rest of the scope.
class FailureScope {
  public:
    explicit FailureScope(std::size_t n) { failAllocation(n); }
    ~FailureScope() { failAllocation(0); }
    FailureScope(const FailureScope&) = delete;
    FailureScope& operator=(const FailureScope&) = delete;
};

} // namespace failing_allocator
