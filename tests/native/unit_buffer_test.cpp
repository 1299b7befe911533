#include "records/unit_buffer.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
