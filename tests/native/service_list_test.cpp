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
    ServiceList list{nullptr};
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

// Each of the record's three blocks in turn cannot be had: nothing joins the
// list, and the blocks already obtained are freed (the sanitizer build and
// valgrind report any that are not).
TEST(ServiceList, FailedAllocationAppendsNothingAndLeaksNothing)
{
    for (std::size_t failing = 1; failing <= 3; ++failing) {
        ServiceList list{nullptr};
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
