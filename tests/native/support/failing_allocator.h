#pragma once

#include <cstddef>

// Counts the allocations the library makes for records and their texts, and
// can make a chosen one of them fail.
namespace failing_allocator {

// The n-th allocation from now on fails (1 is the next); 0 fails none.
void failAllocation(std::size_t n);
// Allocations since the last failAllocation call.
std::size_t allocationCount();

// Makes allocation n fail for the rest of the scope.
class FailureScope {
  public:
    explicit FailureScope(std::size_t n) { failAllocation(n); }
    ~FailureScope() { failAllocation(0); }
    FailureScope(const FailureScope&) = delete;
    FailureScope& operator=(const FailureScope&) = delete;
};

} // namespace failing_allocator
