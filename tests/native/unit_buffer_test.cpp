#include "records/unit_buffer.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Every unit the buffer says it holds can be written (the sanitizers and
// valgrind see a write past the block).
void fill(UnitBuffer<8>& buffer)
{
    std::fill(buffer.data(), buffer.data() + buffer.capacity(), std::uint16_t{'u'});
}

TEST(UnitBuffer, AFailedReserveFallsBackToTheStackAndSaysSo)
{
    UnitBuffer<8> buffer;
    EXPECT_TRUE(buffer.reserve(8));
    EXPECT_EQ(8u, buffer.capacity());
    ASSERT_TRUE(buffer.reserve(100));
    EXPECT_EQ(100u, buffer.capacity());
    fill(buffer);
    {
        // The heap block is given back before the larger one is asked for.
        failing_allocator::FailureScope failure(1);
        EXPECT_FALSE(buffer.reserve(200));
    }
    EXPECT_EQ(8u, buffer.capacity());
    fill(buffer);
    {
        failing_allocator::FailureScope failure(1);
        EXPECT_FALSE(buffer.reserve(9));
    }
    EXPECT_EQ(8u, buffer.capacity());
    fill(buffer);
    ASSERT_TRUE(buffer.reserve(50));
    EXPECT_EQ(50u, buffer.capacity());
    fill(buffer);
}

// A request the buffer already holds, the stack's or its heap block's to the
// unit, takes no block.
TEST(UnitBuffer, AnExactFitTakesNoBlock)
{
    const long blocksBefore = failing_allocator::liveBlocks();
    {
        UnitBuffer<8> buffer;
        failing_allocator::failAllocation(0);
        EXPECT_TRUE(buffer.reserve(8));
        EXPECT_EQ(0u, failing_allocator::allocationCount());
        ASSERT_TRUE(buffer.reserve(20));
        EXPECT_TRUE(buffer.reserve(20));
        EXPECT_TRUE(buffer.reserve(9));
        EXPECT_EQ(1u, failing_allocator::allocationCount());
        EXPECT_EQ(20u, buffer.capacity());
        fill(buffer);
    }
    EXPECT_EQ(blocksBefore, failing_allocator::liveBlocks()) << "the heap block was not given back";
}

// Requests past half the address space, whose size in bytes would wrap to
// a small block: refused before any block is asked for, the stack kept.
TEST(UnitBuffer, ARequestWhoseSizeWouldWrapIsRefusedWithoutABlock)
{
    const std::size_t half = SIZE_MAX / sizeof(std::uint16_t);
    for (const std::size_t units : {half + 1, half + 8, SIZE_MAX}) {
        SCOPED_TRACE(units);
        UnitBuffer<8> buffer;
        failing_allocator::failAllocation(0);
        EXPECT_FALSE(buffer.reserve(units));
        EXPECT_EQ(8u, buffer.capacity());
        EXPECT_EQ(nullptr, allocateUnits(units));
        EXPECT_EQ(0u, failing_allocator::allocationCount());
        fill(buffer);
    }
}

} // namespace
