#include "failing_allocator.h"

#include "heap_blocks.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<std::size_t> failingNumber{0};
std::atomic<std::size_t> count{0};
std::atomic<long> live{0};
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

long liveBlocks()
{
    return live;
}

// Every call a test makes through call_outcome.h counts them too.
[[maybe_unused]] const bool countedByEveryCall = (liveHeapBlocks = &liveBlocks, true);
} // namespace failing_allocator

// The library's allocation seam in test builds: every block passes here,
// and a chosen one is refused.
void* testAllocateBlock(std::size_t size)
{
    const std::size_t number = ++count;
    if (failingNumber != 0 && number == failingNumber) {
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block) {
        ++live;
    }
    return block;
}

void testReleaseBlock(void* block)
{
    if (block) {
        --live;
    }
    std::free(block);
}
