// Registry calls that fail in the middle of a call, through the stand-in's
// failure injection: a failure that says the set may be short fails the
// call; a service that is merely unreadable is left out.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "native_entry.h"
#include "platform/standin/registry_standin_control.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Failing { enumerationAtB, openB, queryB };

struct FailureCase {
    const char* label;
    Failing where;
    std::int32_t error;
    std::vector<std::string> expected; // {"raised", message} when the call raises
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.label;
}

const std::vector<std::string> raised{"raised", "PluvenorGetAllServicesException"};
const std::vector<std::string> withoutB{"A", "C:\\A", "C", "C:\\C"};

// clang-format off
const FailureCase failureCases[] = {
    {"EnumerationNoSystemResources", Failing::enumerationAtB, ERROR_NO_SYSTEM_RESOURCES, raised},
    {"EnumerationAccessDenied", Failing::enumerationAtB, ERROR_ACCESS_DENIED, raised},
    {"EnumerationKeyDeleted", Failing::enumerationAtB, ERROR_KEY_DELETED, raised},
    {"EnumerationMoreDataSkipsOnlyThatName", Failing::enumerationAtB, ERROR_MORE_DATA, withoutB},
    {"OpenNotEnoughMemory", Failing::openB, ERROR_NOT_ENOUGH_MEMORY, raised},
    {"OpenOutOfMemory", Failing::openB, ERROR_OUTOFMEMORY, raised},
    {"OpenNoSystemResources", Failing::openB, ERROR_NO_SYSTEM_RESOURCES, raised},
    {"OpenNotEnoughQuota", Failing::openB, ERROR_NOT_ENOUGH_QUOTA, raised},
    {"OpenAccessDeniedLeavesOutTheService", Failing::openB, ERROR_ACCESS_DENIED, withoutB},
    {"QueryNotEnoughMemory", Failing::queryB, ERROR_NOT_ENOUGH_MEMORY, raised},
    {"QueryOutOfMemory", Failing::queryB, ERROR_OUTOFMEMORY, raised},
    {"QueryNoSystemResources", Failing::queryB, ERROR_NO_SYSTEM_RESOURCES, raised},
    {"QueryNotEnoughQuota", Failing::queryB, ERROR_NOT_ENOUGH_QUOTA, raised},
    {"QueryAccessDeniedLeavesOutTheService", Failing::queryB, ERROR_ACCESS_DENIED, withoutB},
    // Larger at every read: whether it is ours cannot be told.
    {"QueryThatKeepsGrowing", Failing::queryB, ERROR_MORE_DATA, raised},
};
// clang-format on

class RegistryFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RegistryFailure, ShortSetsRaiseAndUnreadableServicesAreLeftOut)
{
    const FailureCase& c = GetParam();
    ServicesFixture registry;
    for (const char* sid : {"A", "B", "C"}) {
        registry.addService(std::string("VelmorService") + sid, std::string("c:\\") + sid + "\\bin\\s.exe");
    }
    const char servicePath[] = "SYSTEM\\CurrentControlSet\\Services\\VelmorServiceB";
    switch (c.where) {
    case Failing::enumerationAtB:
        standinFailEnumeration(1, c.error);
        break;
    case Failing::openB:
        standinFailOpen(servicePath, c.error);
        break;
    case Failing::queryB:
        standinFailQuery(servicePath, c.error);
        break;
    }
    CheckingJniEnv jni;
    EXPECT_EQ(c.expected, callOutcome(jni, registry));
}

INSTANTIATE_TEST_SUITE_P(Calls, RegistryFailure, testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FailureCase>& c) { return c.param.label; });

} // namespace
