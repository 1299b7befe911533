#include "records/block_allocation.h"

#include <cstdlib>

#if defined(PLUVENOR_TEST_ALLOCATION_HOOK)
void* testAllocateBlock(std::size_t size);

void* allocateBlock(std::size_t size)
{
    return testAllocateBlock(size);
}
#else
void* allocateBlock(std::size_t size)
{
    return std::malloc(size);
}
#endif
