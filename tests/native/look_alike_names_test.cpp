// Key names that the ANSI code page cannot hold reach the single-byte
// registry functions as a look-alike or as '?'s, which open another key, a
// subkey, or nothing. The call reports each real service once.

#include "checking_jni_env.h"
#include "native_entry.h"
#include "services_fixture.h"
#include "support/registry_handles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct LookAlikeCase {
    const char* label;
    unsigned codePage;
    std::vector<std::pair<std::string, std::string>> services; // code-page bytes: name, ImagePath
    const char* lookAlikeName;                                 // UTF-8, not in the code page
    const char* seenAs;                                        // what the single-byte functions give for it
    std::vector<std::string> expected;                         // UTF-8
};

void PrintTo(const LookAlikeCase& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const LookAlikeCase singleByteCases[] = {
    {"FullwidthLetterBesideItsAsciiTwin", 1252, {{"VelmorServiceB", "c:\\b\\bin\\b.exe"}},
     u8"VelmorService\uff22", "VelmorServiceB", {"B", "C:\\B"}},
    {"AccentedLetterBesideItsPlainTwin", 1252, {{"VelmorServiceA", "c:\\a\\bin\\a.exe"}},
     u8"VelmorService\u0101", "VelmorServicea", {"A", "C:\\A"}},
    {"FullwidthBackslashNamingASubkey", 1252,
     {{"VelmorServiceA", "c:\\a\\bin\\a.exe"}, {"VelmorServiceA\\Parameters", "c:\\p\\bin\\p.exe"}},
     u8"VelmorServiceA\uff3cParameters", "VelmorServiceA\\Parameters", {"A", "C:\\A"}},
    {"FullwidthPrefixLetterOfAForeignKey", 1252, {{"VelmorServiceX", "c:\\x\\bin\\x.exe"}},
     u8"\uff36elmorServiceX", "VelmorServiceX", {"X", "C:\\X"}},
    {"DefaultCharacterBesideARealQuestionMark", 1252, {{"VelmorService?", "c:\\q\\bin\\q.exe"}},
     u8"VelmorService\u30c6", "VelmorService?", {"?", "C:\\Q"}},
    {"NameOutsideTheCodePageAlone", 1252, {{"VelmorServiceOther", "c:\\o\\bin\\o.exe"}},
     u8"VelmorService\u30c6\u30b9\u30c8", "VelmorService???", {"Other", "C:\\O"}},
};

// On 932, the yen sign's look-alike is the byte 0x5C, a backslash.
const LookAlikeCase twoByteCases[] = {
    {"Cp932YenSignBesideTheBarePrefix", 932, {{"VelmorService", "c:\\bare\\bin\\x.exe"}},
     u8"VelmorService\u00a5", "VelmorService\\", {"", "C:\\BARE"}},
};
// clang-format on

class LookAlikeNames : public testing::TestWithParam<LookAlikeCase> {};

TEST_P(LookAlikeNames, EachRealServiceIsReportedOnceWithItsOwnData)
{
    const LookAlikeCase& c = GetParam();
    ServicesFixture registry;
    if (!registry.useCodePage(c.codePage)) {
        GTEST_SKIP() << "the process's ANSI code page is " << ServicesFixture::ansiCodePage();
    }
    for (const auto& [name, imagePath] : c.services) {
        registry.addService(name, imagePath);
    }
    registry.addLookAlikeService(c.lookAlikeName, c.seenAs, "c:\\look-alike\\bin\\x.exe");
    CheckingJniEnv jni;
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
    EXPECT_EQ(std::vector<std::string>{}, jni.violations());
    ASSERT_NE(nullptr, result) << jni.pendingException()->message;
    EXPECT_EQ(c.expected, CheckingJniEnv::strings(result));
    expectHandlesClosed(registry);
}

INSTANTIATE_TEST_SUITE_P(SingleByteCodePage, LookAlikeNames, testing::ValuesIn(singleByteCases),
                         [](const testing::TestParamInfo<LookAlikeCase>& c) { return c.param.label; });
INSTANTIATE_TEST_SUITE_P(TwoByteCodePages, LookAlikeNames, testing::ValuesIn(twoByteCases),
                         [](const testing::TestParamInfo<LookAlikeCase>& c) { return c.param.label; });

} // namespace
