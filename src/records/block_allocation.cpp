/*
 * Settles at compile time where both halves of the pair go, so a block is released by the side
 * that supplied it.
 */
#include "records/block_allocation.h"

#include <cstdlib>

#if defined(PLUVENOR_TEST_ALLOCATION_HOOK)
void* testAllocateBlock(std::size_t size);
void testReleaseBlock(void* block);

void* allocateBlock(std::size_t size)
{
    return testAllocateBlock(size);
}

void releaseBlock(void* block)
{
    testReleaseBlock(block);
}
#else
void* allocateBlock(std::size_t size)
{
    return std::malloc(size);
}

void releaseBlock(void* block)
{
    std::free(block);
}
#endif
