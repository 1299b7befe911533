// Registry calls that fail in the middle of a call: a failure that says the
// set may be short fails the call; a service that is not there, or that may
// not be opened, is left out and the rest is reported.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "injected_failure.h"
#include "native_entry.h"
#include "services_fixture.h"

#if !defined(_WIN32)
#include "platform/standin/registry_standin_control.h"
#endif

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Call = InjectedServiceFailure::Call;

const std::vector<std::string> raised{"raised", "PluvenorGetAllServicesException"};
const std::vector<std::string> withoutB{"A", "C:\\A", "C", "C:\\C", "Q", "C:\\Q"};

struct FailureCase {
    const char* label;
    Call call;
    std::int32_t error;
    std::vector<std::string> expected; // {"raised", message} when the call raises
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const FailureCase failureCases[] = {
    // Not there, or not ours to open: left out.
    {"OpenFileNotFound", Call::openKey, ERROR_FILE_NOT_FOUND, withoutB},
    {"OpenKeyDeleted", Call::openKey, ERROR_KEY_DELETED, withoutB},
    {"OpenAccessDenied", Call::openKey, ERROR_ACCESS_DENIED, withoutB},
    {"QueryFileNotFound", Call::queryImagePath, ERROR_FILE_NOT_FOUND, withoutB},
    {"QueryKeyDeleted", Call::queryImagePath, ERROR_KEY_DELETED, withoutB},
    // Anything else leaves the set unknown.
    {"OpenRegistryCorrupt", Call::openKey, ERROR_REGISTRY_CORRUPT, raised},
    {"OpenRegistryIoFailed", Call::openKey, ERROR_REGISTRY_IO_FAILED, raised},
    {"OpenInvalidParameter", Call::openKey, ERROR_INVALID_PARAMETER, raised},
    {"OpenNotEnoughMemory", Call::openKey, ERROR_NOT_ENOUGH_MEMORY, raised},
    {"OpenOutOfMemory", Call::openKey, ERROR_OUTOFMEMORY, raised},
    {"OpenNoSystemResources", Call::openKey, ERROR_NO_SYSTEM_RESOURCES, raised},
    {"OpenNotEnoughQuota", Call::openKey, ERROR_NOT_ENOUGH_QUOTA, raised},
    // The key was opened for querying: a refusal now is a failed read.
    {"QueryAccessDenied", Call::queryImagePath, ERROR_ACCESS_DENIED, raised},
    {"QueryInvalidHandle", Call::queryImagePath, ERROR_INVALID_HANDLE, raised},
    {"QueryRegistryCorrupt", Call::queryImagePath, ERROR_REGISTRY_CORRUPT, raised},
    {"QueryRegistryIoFailed", Call::queryImagePath, ERROR_REGISTRY_IO_FAILED, raised},
    {"QueryNotEnoughMemory", Call::queryImagePath, ERROR_NOT_ENOUGH_MEMORY, raised},
    {"QueryOutOfMemory", Call::queryImagePath, ERROR_OUTOFMEMORY, raised},
    {"QueryNoSystemResources", Call::queryImagePath, ERROR_NO_SYSTEM_RESOURCES, raised},
    {"QueryNotEnoughQuota", Call::queryImagePath, ERROR_NOT_ENOUGH_QUOTA, raised},
    // Larger at every read: whether it is ours cannot be told.
    {"QueryThatKeepsGrowing", Call::queryImagePath, ERROR_MORE_DATA, raised},
};
// clang-format on

class RegistryFailure : public testing::TestWithParam<FailureCase> {
  protected:
    void SetUp() override
    {
        for (const char* sid : {"A", "B", "C"}) {
            registry.addService(std::string("VelmorService") + sid, std::string("c:\\") + sid + "\\bin\\s.exe");
        }
        registry.addService("VelmorQMXServiceQ", "c:\\q\\bin\\s.exe");
    }

    ServicesFixture registry;
};

TEST_P(RegistryFailure, OfAMatchedServiceLeavesItOutOrRaises)
{
    const FailureCase& c = GetParam();
    CheckingJniEnv jni;
    InjectedServiceFailure failure(c.call, "VelmorServiceB", c.error);
    EXPECT_EQ(c.expected, callOutcome(jni, registry));
}

INSTANTIATE_TEST_SUITE_P(Calls, RegistryFailure, testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FailureCase>& c) { return c.param.label; });

#if !defined(_WIN32)
struct EnumerationCase {
    const char* label;
    std::int32_t error;
    std::vector<std::string> expected;
};

void PrintTo(const EnumerationCase& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const EnumerationCase enumerationCases[] = {
    {"NoSystemResources", ERROR_NO_SYSTEM_RESOURCES, raised},
    {"AccessDenied", ERROR_ACCESS_DENIED, raised},
    {"KeyDeleted", ERROR_KEY_DELETED, raised},
    {"MoreDataSkipsOnlyThatName", ERROR_MORE_DATA, withoutB},
};
// clang-format on

class EnumerationFailure : public testing::TestWithParam<EnumerationCase> {};

TEST_P(EnumerationFailure, AtTheSecondKeyRaisesUnlessTheNameIsTooLong)
{
    const EnumerationCase& c = GetParam();
    ServicesFixture registry;
    for (const char* sid : {"A", "B", "C"}) {
        registry.addService(std::string("VelmorService") + sid, std::string("c:\\") + sid + "\\bin\\s.exe");
    }
    registry.addService("VelmorQMXServiceQ", "c:\\q\\bin\\s.exe");
    // The stand-in enumerates in order of the upper-cased names: Q, A, B, C.
    standinFailEnumeration(2, c.error);
    CheckingJniEnv jni;
    EXPECT_EQ(c.expected, callOutcome(jni, registry));
}

INSTANTIATE_TEST_SUITE_P(Calls, EnumerationFailure, testing::ValuesIn(enumerationCases),
                         [](const testing::TestParamInfo<EnumerationCase>& c) { return c.param.label; });
#endif

} // namespace
