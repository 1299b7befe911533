#pragma once

#include <cstddef>
#include <cstdlib>

// Records and their texts come from the C heap. Test builds define
// PLUVENOR_TEST_ALLOCATION_HOOK and supply testAllocateBlock themselves, to
// make a chosen allocation fail; the shipped library has no such seam.
#if defined(PLUVENOR_TEST_ALLOCATION_HOOK)
void* testAllocateBlock(std::size_t size);
inline void* allocateBlock(std::size_t size)
{
    return testAllocateBlock(size);
}
#else
inline void* allocateBlock(std::size_t size)
{
    return std::malloc(size);
}
#endif
