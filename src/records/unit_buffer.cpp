/*
 * Turns unit counts into byte sizes for the block allocator, refusing a count whose size would
 * wrap round.
 */
#include "records/unit_buffer.h"

#include "records/block_allocation.h"

#include <cstdint>

std::uint16_t* allocateUnits(std::size_t units)
{
    if (units > SIZE_MAX / sizeof(std::uint16_t)) {
        return nullptr;
    }
    return static_cast<std::uint16_t*>(allocateBlock(units * sizeof(std::uint16_t)));
}

void releaseUnits(std::uint16_t* units)
{
    releaseBlock(units);
}
