#include "services/service_records.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> names(const ServiceList& list)
{
    std::vector<std::string> result;
    for (const ServiceRecord* record = list.first; record; record = record->next) {
        result.emplace_back(record->serviceName);
    }
    return result;
}

TEST(ServiceList, AppendsCopiesAtTheTailAndReleasesThemAll)
{
    ServiceList list{nullptr, nullptr};
    std::string name = "VelmorServiceA";
    ASSERT_EQ(1, appendServiceRecord(list, name.c_str(), "pathA"));
    name[13] = 'B';
    ASSERT_EQ(1, appendServiceRecord(list, name.c_str(), "pathB"));
    ASSERT_EQ(1, appendServiceRecord(list, "VelmorServiceC", ""));
    EXPECT_EQ((std::vector<std::string>{"VelmorServiceA", "VelmorServiceB", "VelmorServiceC"}), names(list));
    EXPECT_STREQ("pathB", list.first->next->imagePath);
    EXPECT_STREQ("", list.first->next->next->imagePath);
    releaseServiceList(list);
    EXPECT_EQ(nullptr, list.first);
    releaseServiceList(list);
}

TEST(ServiceList, SpliceMovesEveryRecordBehindTheTail)
{
    ServiceList into{nullptr, nullptr};
    ServiceList from{nullptr, nullptr};
    spliceServiceList(into, from);
    EXPECT_EQ(nullptr, into.first);
    ASSERT_EQ(1, appendServiceRecord(from, "B", "b"));
    spliceServiceList(into, from);
    ASSERT_EQ(1, appendServiceRecord(into, "A", "a"));
    ASSERT_EQ(1, appendServiceRecord(from, "C", "c"));
    ASSERT_EQ(1, appendServiceRecord(from, "D", "d"));
    spliceServiceList(into, from);
    ASSERT_EQ(1, appendServiceRecord(into, "E", "e"));
    EXPECT_EQ((std::vector<std::string>{"B", "A", "C", "D", "E"}), names(into));
    EXPECT_EQ(nullptr, from.first);
    EXPECT_STREQ("E", into.last->serviceName);
    releaseServiceList(into);
}

// Each of the record's three blocks in turn cannot be had: nothing joins the
// list, and the blocks already obtained are freed (the sanitizer build and
// valgrind report any that are not).
TEST(ServiceList, FailedAllocationAppendsNothingAndLeaksNothing)
{
    for (std::size_t failing = 1; failing <= 3; ++failing) {
        ServiceList list{nullptr, nullptr};
        ASSERT_EQ(1, appendServiceRecord(list, "VelmorServiceA", "a"));
        {
            failing_allocator::FailureScope failure(failing);
            EXPECT_EQ(0, appendServiceRecord(list, "VelmorServiceB", "b")) << "allocation " << failing;
        }
        EXPECT_EQ((std::vector<std::string>{"VelmorServiceA"}), names(list));
        releaseServiceList(list);
    }
}

} // namespace
