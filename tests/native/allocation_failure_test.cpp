#include "fake_jni_env.h"
#include "native_entry.h"
#include "services_fixture.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every heap allocation the call makes fails in turn, from the first until
// the call needs no more. Each time the call still succeeds, missing exactly
// the service whose record could not be stored; the sanitizer build and
// valgrind see to it that nothing leaks.
TEST(AllocationFailure, EachFailedAllocationLeavesOutOnlyItsOwnService)
{
    ServicesFixture registry;
    registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
    registry.addService("VelmorServiceB", "c:\\b\\bin\\b.exe");
    registry.addService("VelmorQMXServiceC", "c:\\c\\bin\\c.exe");
    registry.addService("VelmorQMXServiceD", "c:\\d\\bin\\d.exe");
    const std::vector<std::string> complete{"A", "C:\\A", "B", "C:\\B", "C", "C:\\C", "D", "C:\\D"};
    // A record is three blocks (record, name, path), allocated service by
    // service in enumeration order: C, D, A, B, which stand at these pairs of
    // the result.
    constexpr std::size_t blocksPerRecord = 3;
    const std::size_t resultPairOfEnumerated[] = {2, 3, 0, 1};

    for (std::size_t failing = 1;; ++failing) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        FakeJniEnv jni;
        std::vector<std::string> received;
        std::size_t allocations = 0;
        {
            failing_allocator::FailureScope failure(failing);
            jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
            allocations = failing_allocator::allocationCount();
            ASSERT_NE(nullptr, result);
            received = FakeJniEnv::strings(result);
        }
        EXPECT_EQ(std::vector<std::string>{}, jni.violations());
        if (allocations < failing) {
            EXPECT_EQ(complete, received);
            EXPECT_EQ(blocksPerRecord * 4, allocations);
            break;
        }
        std::vector<std::string> expected = complete;
        const std::size_t lostService = resultPairOfEnumerated[(failing - 1) / blocksPerRecord];
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(2 * lostService),
                       expected.begin() + static_cast<std::ptrdiff_t>(2 * lostService + 2));
        EXPECT_EQ(expected, received);
    }
}

} // namespace
