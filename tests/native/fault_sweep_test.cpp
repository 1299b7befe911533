// Every heap allocation, and (in the stand-in) every registry call, of one
// call fails in turn, from the first until the call needs no more. A set
// that lacks a readable service is not an answer: the call ends in the whole
// set or raises GetAllServices, and the sanitizer build and valgrind see to
// it that nothing leaks.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "native_entry.h"
#include "services_fixture.h"
#include "support/failing_allocator.h"

#if !defined(_WIN32)
#include "platform/standin/registry_standin_control.h"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> raised{"raised", "PluvenorGetAllServicesException"};

// Short and long text, stored as text and not: each of the scan's and the
// call's buffers is taken on the stack and on the heap.
class FaultSweep : public testing::Test {
  protected:
    void SetUp() override
    {
        const std::string longHome = "c:\\" + std::string(600, 'a');
        registry.addService("VelmorServiceA", longHome + "\\bin\\a.exe");
        registry.addService("VelmorServiceB", "c:\\b\\bin\\b.exe");
        registry.addService("VelmorQMXServiceC", REG_BINARY, "c:\\" + std::string(700, 'c') + "\\bin\\c.exe");
        registry.addService("VelmorQMXServiceD", "c:\\d\\bin\\d.exe");
        complete = {"A", "C:\\" + std::string(600, 'A'), "B", "C:\\B",
                    "C", "C:\\" + std::string(700, 'C'), "D", "C:\\D"};
    }

    ServicesFixture registry;
    std::vector<std::string> complete;
};

TEST_F(FaultSweep, EachFailedAllocationFailsTheCall)
{
    // Three blocks a record (record, name, path), and the heap buffers.
    constexpr std::size_t recordBlocks = std::size_t{3} * 4;
    for (std::size_t failing = 1;; ++failing) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        CheckingJniEnv jni;
        std::vector<std::string> received;
        std::size_t allocations = 0;
        {
            failing_allocator::FailureScope failure(failing);
            received = callOutcome(jni, registry);
            allocations = failing_allocator::allocationCount();
        }
        if (allocations < failing) {
            EXPECT_EQ(complete, received);
            EXPECT_LT(recordBlocks, allocations);
            break;
        }
        EXPECT_EQ(raised, received);
    }
}

#if !defined(_WIN32)
// A resource error or a corrupt hive at any call leaves the set unknown:
// whole, or raised. The errors that can mean "not there" or "not ours to
// open" (or, when listing, a name too long) may leave out the one service
// they hit, and nothing else.
TEST_F(FaultSweep, EachFailedRegistryCallEndsInTheRightSetOrRaises)
{
    const auto withoutOne = [this](const std::vector<std::string>& received) {
        for (std::size_t pair = 0; pair + 1 < complete.size(); pair += 2) {
            std::vector<std::string> shorter = complete;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(pair),
                          shorter.begin() + static_cast<std::ptrdiff_t>(pair) + 2);
            if (received == shorter) {
                return true;
            }
        }
        return false;
    };
    for (const std::int32_t error : {ERROR_NOT_ENOUGH_MEMORY, ERROR_NO_SYSTEM_RESOURCES, ERROR_REGISTRY_CORRUPT,
                                     ERROR_ACCESS_DENIED, ERROR_KEY_DELETED, ERROR_MORE_DATA}) {
        for (std::uint32_t failing = 1;; ++failing) {
            SCOPED_TRACE("error " + std::to_string(error) + " at registry call " + std::to_string(failing));
            CheckingJniEnv jni;
            standinFailCall(failing, error);
            const std::vector<std::string> received = callOutcome(jni, registry);
            const std::uint32_t calls = standinCallCount();
            standinFailCall(0, 0);
            if (calls < failing) {
                EXPECT_EQ(complete, received);
                break;
            }
            const bool mayMeanAbsent =
                error == ERROR_ACCESS_DENIED || error == ERROR_KEY_DELETED || error == ERROR_MORE_DATA;
            EXPECT_TRUE(received == complete || received == raised || (mayMeanAbsent && withoutOne(received)))
                << testing::PrintToString(received);
        }
    }
}
#endif

} // namespace
