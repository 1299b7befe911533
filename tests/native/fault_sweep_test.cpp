// Every heap allocation, and (in the stand-in) every registry call, of one
// call fails in turn, from the first until the call needs no more. Each
// failure has the one outcome the design gives it: the whole set, the set
// without the one service that is not there, or the scan's failure with its
// status (GetAllServices raised to Java). Every block and handle goes back
// whichever it is; the sanitizer build and valgrind see the rest.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "home/service_prefixes.h"
#include "native_entry.h"
#include "records/service_list_owner.h"
#include "records/service_records.h"
#include "registry_handles.h"
#include "services/service_scan.h"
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

    // The scan's status, and the names of the services it collected.
    std::pair<int, std::vector<std::string>> scan()
    {
        ServiceListOwner owner;
        const int status = collectServices(servicePrefixesInOrder, servicePrefixCount, owner.list);
        std::vector<std::string> sids;
        for (const ServiceRecord* record = owner.list.first; record; record = record->next) {
            const std::u16string name(reinterpret_cast<const char16_t*>(record->serviceName),
                                      record->serviceNameLength);
            sids.push_back(CheckingJniEnv::utf8(name));
        }
        return {status, sids};
    }

    // The call's answer without the service of that SID.
    std::vector<std::string> without(const std::string& sid) const
    {
        std::vector<std::string> shorter;
        for (std::size_t pair = 0; pair + 1 < complete.size(); pair += 2) {
            if (complete[pair] != sid) {
                shorter.push_back(complete[pair]);
                shorter.push_back(complete[pair + 1]);
            }
        }
        return shorter;
    }

    ServicesFixture registry;
    std::vector<std::string> complete;
};

const std::vector<std::string> allNames{"VelmorServiceA", "VelmorServiceB", "VelmorQMXServiceC", "VelmorQMXServiceD"};

TEST_F(FaultSweep, EachFailedAllocationFailsTheCall)
{
    // Three blocks a record (record, name, path), and the heap buffers.
    constexpr std::size_t recordBlocks = std::size_t{3} * 4;
    const long blocksBefore = failing_allocator::liveBlocks();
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
        EXPECT_EQ(blocksBefore, failing_allocator::liveBlocks()) << "blocks not given back";
        if (allocations < failing) {
            EXPECT_EQ(complete, received);
            EXPECT_LT(recordBlocks, allocations);
            break;
        }
        EXPECT_EQ(raised, received);
    }
}

TEST_F(FaultSweep, EachFailedAllocationOfTheScanFailsItWithNotEnoughMemory)
{
    const long blocksBefore = failing_allocator::liveBlocks();
    for (std::size_t failing = 1;; ++failing) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        std::pair<int, std::vector<std::string>> outcome;
        std::size_t allocations = 0;
        {
            failing_allocator::FailureScope failure(failing);
            outcome = scan();
            allocations = failing_allocator::allocationCount();
        }
        EXPECT_EQ(blocksBefore, failing_allocator::liveBlocks()) << "blocks not given back";
        expectHandlesClosed(registry);
        if (allocations < failing) {
            EXPECT_EQ(0, outcome.first);
            EXPECT_EQ(allNames, outcome.second);
            break;
        }
        EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, outcome.first);
        EXPECT_EQ(std::vector<std::string>{}, outcome.second);
    }
}

#if !defined(_WIN32)
// The registry calls one scan of the fixture makes, in order: the stand-in
// enumerates by upper-cased name (C, D, A, B). A's ImagePath does not fit the
// stack buffer and is queried again into the heap, which C and D fit before
// it and B after it.
enum class Call { openServices, watch, enumerate, openService, queryImagePath };

struct CallMade {
    Call call;
    const char* sid; // the service it is about; "" for none
};

// clang-format off
const CallMade callsOfAScan[] = {
    {Call::openServices, ""}, {Call::watch, ""},
    {Call::enumerate, "C"}, {Call::openService, "C"}, {Call::queryImagePath, "C"},
    {Call::enumerate, "D"}, {Call::openService, "D"}, {Call::queryImagePath, "D"},
    {Call::enumerate, "A"}, {Call::openService, "A"}, {Call::queryImagePath, "A"}, {Call::queryImagePath, "A"},
    {Call::enumerate, "B"}, {Call::openService, "B"}, {Call::queryImagePath, "B"},
    {Call::enumerate, ""}, // the end of the subkeys
};
// clang-format on

// What the design gives for a call that fails with error: "" for the whole
// set, the SID of the one service left out, or nullptr for the scan's failure.
const char* leftOut(const CallMade& made, LONG error)
{
    switch (made.call) {
    case Call::enumerate:
        // A name too long for the registry is skipped, and the rest counts.
        return error == ERROR_MORE_DATA ? made.sid : nullptr;
    case Call::openService:
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_KEY_DELETED || error == ERROR_ACCESS_DENIED ? made.sid
                                                                                                           : nullptr;
    case Call::queryImagePath:
        if (error == ERROR_MORE_DATA) {
            return ""; // asked again, into more room
        }
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_KEY_DELETED ? made.sid : nullptr;
    default:
        return nullptr;
    }
}

// Without its change watch a walk could not tell one state of the key from
// another: no event, no scan.
TEST_F(FaultSweep, AnEventThatCannotBeCreatedFailsTheScanWithNotEnoughMemory)
{
    standinFailEventCreation(1);
    const std::pair<int, std::vector<std::string>> outcome = scan();
    CheckingJniEnv jni;
    const std::vector<std::string> javaGets = callOutcome(jni, registry);
    standinFailEventCreation(0);
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, outcome.first);
    EXPECT_EQ(std::vector<std::string>{}, outcome.second);
    EXPECT_EQ(raised, javaGets);
}

TEST_F(FaultSweep, EachFailedRegistryCallHasItsOneOutcome)
{
    standinFailCall(0, 0);
    ASSERT_EQ(0, scan().first);
    ASSERT_EQ(std::size(callsOfAScan), standinCallCount()) << "the calls of a scan are not those listed";
    for (const LONG error : {ERROR_NOT_ENOUGH_MEMORY, ERROR_NO_SYSTEM_RESOURCES, ERROR_REGISTRY_CORRUPT,
                             ERROR_ACCESS_DENIED, ERROR_KEY_DELETED, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA}) {
        for (std::uint32_t failing = 1; failing <= std::size(callsOfAScan); ++failing) {
            SCOPED_TRACE("error " + std::to_string(error) + " at registry call " + std::to_string(failing));
            const char* const sid = leftOut(callsOfAScan[failing - 1], error);
            std::vector<std::string> names;
            for (const std::string& name : allNames) {
                if (!sid || (*sid && name.substr(name.size() - 1) == sid)) {
                    continue;
                }
                names.push_back(name);
            }
            standinFailCall(failing, error);
            const std::pair<int, std::vector<std::string>> outcome = scan();
            EXPECT_EQ(sid ? 0 : error, outcome.first);
            EXPECT_EQ(names, outcome.second);
            expectHandlesClosed(registry);

            CheckingJniEnv jni;
            standinFailCall(failing, error);
            EXPECT_EQ(!sid ? raised : *sid ? without(sid) : complete, callOutcome(jni, registry));
        }
    }
    standinFailCall(0, 0);
}
#endif

} // namespace
