#include "records/service_records.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::u16string text(const std::uint16_t* units, std::size_t length)
{
    return std::u16string(reinterpret_cast<const char16_t*>(units), length);
}

std::vector<std::u16string> names(const ServiceList& list)
{
    std::vector<std::u16string> result;
    for (const ServiceRecord* record = list.first; record; record = record->next) {
        result.push_back(text(record->serviceName, record->serviceNameLength));
        // Each text is also terminated.
        EXPECT_EQ(0, record->serviceName[record->serviceNameLength]);
        // With an empty path this reads imagePath[0], so even a zero-length text needs a block
        // holding its terminator.
        EXPECT_EQ(0, record->imagePath[record->imagePathLength]);
    }
    return result;
}

int append(ServiceList& list, const std::u16string& name, const std::u16string& imagePath)
{
    return appendServiceRecord(list, reinterpret_cast<const std::uint16_t*>(name.data()), name.size(),
                               reinterpret_cast<const std::uint16_t*>(imagePath.data()), imagePath.size());
}

TEST(ServiceList, AppendsCopiesAtTheTailAndReleasesThemAll)
{
    ServiceList list{nullptr, nullptr};
    std::u16string name = u"VelmorServiceA";
    ASSERT_EQ(1, append(list, name, u"pathA"));
    // Index 13 is the last letter of the 14-unit name, so the caller's string now ends in B. The
    // first record must still end in A, which shows that it holds a copy.
    name[13] = u'B';
    ASSERT_EQ(1, append(list, name, u"path\u0142B"));
    ASSERT_EQ(1, append(list, u"VelmorServiceC", u""));
    EXPECT_EQ((std::vector<std::u16string>{u"VelmorServiceA", u"VelmorServiceB", u"VelmorServiceC"}), names(list));
    EXPECT_EQ(u"path\u0142B", text(list.first->next->imagePath, list.first->next->imagePathLength));
    EXPECT_EQ(0u, list.first->next->next->imagePathLength);
    releaseServiceList(list);
    EXPECT_EQ(nullptr, list.first);
    // The second release must find an empty list, or the same blocks would be freed twice.
    releaseServiceList(list);
}

TEST(ServiceList, SpliceMovesEveryRecordBehindTheTail)
{
    ServiceList into{nullptr, nullptr};
    ServiceList from{nullptr, nullptr};
    spliceServiceList(into, from);
    EXPECT_EQ(nullptr, into.first);
    ASSERT_EQ(1, append(from, u"B", u"b"));
    // The target is empty here, so the splice has to set its first pointer as well as its last.
    spliceServiceList(into, from);
    ASSERT_EQ(1, append(into, u"A", u"a"));
    ASSERT_EQ(1, append(from, u"C", u"c"));
    ASSERT_EQ(1, append(from, u"D", u"d"));
    spliceServiceList(into, from);
    // E lands behind D only if the splice moved last on to the tail of the chain it took over.
    ASSERT_EQ(1, append(into, u"E", u"e"));
    EXPECT_EQ((std::vector<std::u16string>{u"B", u"A", u"C", u"D", u"E"}), names(into));
    EXPECT_EQ(nullptr, from.first);
    EXPECT_EQ(u"E", text(into.last->serviceName, into.last->serviceNameLength));
    releaseServiceList(into);
}

// Each of the record's three blocks in turn cannot be had: nothing joins the
// list, and the blocks already obtained are freed (the sanitizer build and
// valgrind report any that are not).
TEST(ServiceList, FailedAllocationAppendsNothingAndLeaksNothing)
{
    const long blocksBefore = failing_allocator::liveBlocks();
    for (std::size_t failing = 1; failing <= 3; ++failing) {
        ServiceList list{nullptr, nullptr};
        ASSERT_EQ(1, append(list, u"VelmorServiceA", u"a"));
        {
            // The count restarts here, so the blocks of the first append are not included and 1, 2
            // and 3 each hit the second append.
            failing_allocator::FailureScope failure(failing);
            EXPECT_EQ(0, append(list, u"VelmorServiceB", u"b")) << "allocation " << failing;
        }
        EXPECT_EQ((std::vector<std::u16string>{u"VelmorServiceA"}), names(list));
        releaseServiceList(list);
        EXPECT_EQ(blocksBefore, failing_allocator::liveBlocks()) << "allocation " << failing;
    }
}

// A text length whose copy's size in bytes would wrap to nothing is memory
// that cannot be had: nothing is copied, nothing joins the list.
TEST(ServiceList, ATextWhoseCopySizeWouldWrapAppendsNothing)
{
    const long blocksBefore = failing_allocator::liveBlocks();
    const std::uint16_t units[] = {'a', 0};
    for (const std::size_t length : {SIZE_MAX / sizeof(std::uint16_t), SIZE_MAX}) {
        SCOPED_TRACE(length);
        ServiceList list{nullptr, nullptr};
        ASSERT_EQ(1, append(list, u"VelmorServiceA", u"a"));
        EXPECT_EQ(0, appendServiceRecord(list, units, length, units, 1));
        EXPECT_EQ(0, appendServiceRecord(list, units, 1, units, length));
        EXPECT_EQ((std::vector<std::u16string>{u"VelmorServiceA"}), names(list));
        releaseServiceList(list);
        EXPECT_EQ(blocksBefore, failing_allocator::liveBlocks());
    }
}

} // namespace
