#include "checking_jni_env.h"
#include "native_entry.h"
#include "services_fixture.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every heap allocation the call makes for its walk and records fails in
// turn, from the first until the call needs no more. A set that lacks a
// service is not an answer: each time the call raises GetAllServices, and the
// sanitizer build and valgrind see to it that nothing leaks.
TEST(AllocationFailure, EachFailedAllocationFailsTheCall)
{
    ServicesFixture registry;
    registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
    registry.addService("VelmorServiceB", "c:\\b\\bin\\b.exe");
    registry.addService("VelmorQMXServiceC", "c:\\c\\bin\\c.exe");
    registry.addService("VelmorQMXServiceD", "c:\\d\\bin\\d.exe");
    const std::vector<std::string> complete{"A", "C:\\A", "B", "C:\\B", "C", "C:\\C", "D", "C:\\D"};
    // Three blocks a record (record, name, path) and the walk's table of names.
    constexpr std::size_t recordBlocks = 3 * 4;

    for (std::size_t failing = 1;; ++failing) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        CheckingJniEnv jni;
        std::vector<std::string> received;
        std::size_t allocations = 0;
        {
            failing_allocator::FailureScope failure(failing);
            jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
            allocations = failing_allocator::allocationCount();
            received = result ? CheckingJniEnv::strings(result)
                              : std::vector<std::string>{"raised", jni.pendingException()->message};
        }
        EXPECT_EQ(std::vector<std::string>{}, jni.violations());
        if (allocations < failing) {
            EXPECT_EQ(complete, received);
            EXPECT_LT(recordBlocks, allocations);
            break;
        }
        EXPECT_EQ((std::vector<std::string>{"raised", "PluvenorGetAllServicesException"}), received);
    }
}

} // namespace
