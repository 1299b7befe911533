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

// Windows' codes, by number: not every one is in the stand-in's headers.
constexpr std::int32_t fileNotFound = 2;
constexpr std::int32_t accessDenied = 5;
constexpr std::int32_t invalidHandle = 6;
constexpr std::int32_t notEnoughMemory = 8;
constexpr std::int32_t outOfMemory = 14;
constexpr std::int32_t invalidParameter = 87;
constexpr std::int32_t moreData = 234;
constexpr std::int32_t registryCorrupt = 1015;
constexpr std::int32_t registryIoFailed = 1016;
constexpr std::int32_t keyDeleted = 1018;
constexpr std::int32_t noSystemResources = 1450;
constexpr std::int32_t notEnoughQuota = 1816;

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
    {"OpenFileNotFound", Call::openKey, fileNotFound, withoutB},
    {"OpenKeyDeleted", Call::openKey, keyDeleted, withoutB},
    {"OpenAccessDenied", Call::openKey, accessDenied, withoutB},
    {"QueryFileNotFound", Call::queryImagePath, fileNotFound, withoutB},
    {"QueryKeyDeleted", Call::queryImagePath, keyDeleted, withoutB},
    // Anything else leaves the set unknown.
    {"OpenRegistryCorrupt", Call::openKey, registryCorrupt, raised},
    {"OpenRegistryIoFailed", Call::openKey, registryIoFailed, raised},
    {"OpenInvalidParameter", Call::openKey, invalidParameter, raised},
    {"OpenNotEnoughMemory", Call::openKey, notEnoughMemory, raised},
    {"OpenOutOfMemory", Call::openKey, outOfMemory, raised},
    {"OpenNoSystemResources", Call::openKey, noSystemResources, raised},
    {"OpenNotEnoughQuota", Call::openKey, notEnoughQuota, raised},
    // The key was opened for querying: a refusal now is a failed read.
    {"QueryAccessDenied", Call::queryImagePath, accessDenied, raised},
    {"QueryInvalidHandle", Call::queryImagePath, invalidHandle, raised},
    {"QueryRegistryCorrupt", Call::queryImagePath, registryCorrupt, raised},
    {"QueryRegistryIoFailed", Call::queryImagePath, registryIoFailed, raised},
    {"QueryNotEnoughMemory", Call::queryImagePath, notEnoughMemory, raised},
    {"QueryOutOfMemory", Call::queryImagePath, outOfMemory, raised},
    {"QueryNoSystemResources", Call::queryImagePath, noSystemResources, raised},
    {"QueryNotEnoughQuota", Call::queryImagePath, notEnoughQuota, raised},
    // Larger at every read: whether it is ours cannot be told.
    {"QueryThatKeepsGrowing", Call::queryImagePath, moreData, raised},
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
    {"NoSystemResources", noSystemResources, raised},
    {"AccessDenied", accessDenied, raised},
    {"KeyDeleted", keyDeleted, raised},
    {"MoreDataSkipsOnlyThatName", moreData, withoutB},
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
