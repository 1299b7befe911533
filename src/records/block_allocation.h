#pragma once

#include <cstddef>

// Every block a call takes (records, their texts, the buffers of text longer
// than the stack holds) comes from the C heap through here and goes back with
// std::free. Test builds define PLUVENOR_TEST_ALLOCATION_HOOK and supply
// testAllocateBlock themselves, to make a chosen allocation fail; the shipped
// library has no such seam.
void* allocateBlock(std::size_t size);
