#include "call_outcome.h"
#include "checking_jni_env.h"
#include "native_entry.h"
#include "services_fixture.h"
#include "support/code_page_cases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The Wine runs of these tests set PLUVENOR_EXPECT_ACP with the LANG they
// start Wine in, so that a locale missing on the host fails instead of
// skipping every case.
TEST(CodePage, ProcessRunsInTheExpectedAnsiCodePage)
{
    const char* expected = std::getenv("PLUVENOR_EXPECT_ACP");
    if (!expected) {
        GTEST_SKIP() << "no code page expected";
    }
    EXPECT_EQ(static_cast<unsigned>(std::strtoul(expected, nullptr, 10)), ServicesFixture::ansiCodePage());
}

class CodePageCall : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageCall, JavaGetsTheDecodedValueWithTheDerivationApplied)
{
    const CodePageCase& c = GetParam();
    ServicesFixture registry;
    if (!registry.useCodePage(c.codePage)) {
        GTEST_SKIP() << "the process's ANSI code page is " << ServicesFixture::ansiCodePage();
    }
    registry.addService(c.name, REG_BINARY, c.imagePathBytes);
    CheckingJniEnv jni;
    const std::vector<std::string> expected =
        c.home ? std::vector<std::string>{c.sid, c.home}
               : std::vector<std::string>{"raised", "PluvenorUnexpectedImagePathException"};
    EXPECT_EQ(expected, callOutcome(jni, registry));
}

INSTANTIATE_TEST_SUITE_P(TwoByteCodePages, CodePageCall, testing::ValuesIn(codePageCases),
                         [](const testing::TestParamInfo<CodePageCase>& c) { return c.param.label; });

} // namespace
