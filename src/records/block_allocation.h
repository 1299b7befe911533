#pragma once

#include <cstddef>

// Every block a call takes (records, their texts, the buffers of text longer
// than the stack holds) comes from the C heap through here and goes back
// through releaseBlock. Test builds define PLUVENOR_TEST_ALLOCATION_HOOK and
// supply testAllocateBlock and testReleaseBlock themselves, to make a chosen
// allocation fail and to see that every block goes back; the shipped library
// has no such seam.
void* allocateBlock(std::size_t size);
// Null is taken, as std::free takes it.
void releaseBlock(void* block);
