// The text conversions of the JNI host the tests call the library through:
// Java's UTF-16 as the UTF-8 tests compare with, and the modified UTF-8 that
// NewStringUTF takes, at each point where a form takes another byte or unit.

#include "checking_jni_env.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct HostTextCase {
    const char* label;
    std::u16string units;
    const char* utf8;     // null: no UTF-8 of its own to hold against
    const char* modified; // modified UTF-8
};

void PrintTo(const HostTextCase& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const HostTextCase hostTextCases[] = {
    {"LastOfOneByte", u"\u007f", "\x7f", "\x7f"},
    {"FirstOfTwoBytes", u"\u0080", "\xc2\x80", "\xc2\x80"},
    {"LastOfTwoBytes", u"\u07ff", "\xdf\xbf", "\xdf\xbf"},
    {"FirstOfThreeBytes", u"\u0800", "\xe0\xa0\x80", "\xe0\xa0\x80"},
    {"LastOfTheBmp", u"\uffff", "\xef\xbf\xbf", "\xef\xbf\xbf"},
    // Beyond the BMP, modified UTF-8 writes each unit of the pair alone.
    {"FirstPair", u"\U00010000", "\xf0\x90\x80\x80", "\xed\xa0\x80\xed\xb0\x80"},
    {"LastHighUnitFirstLowUnit", u"\U0010fc00", "\xf4\x8f\xb0\x80", "\xed\xaf\xbf\xed\xb0\x80"},
    {"LastCodePoint", u"\U0010ffff", "\xf4\x8f\xbf\xbf", "\xed\xaf\xbf\xed\xbf\xbf"},
    {"LoneHighSurrogate", std::u16string{u'a', char16_t(0xDBFF), u'b'}, "a\xed\xaf\xbf" "b", "a\xed\xaf\xbf" "b"},
    {"LowSurrogateBeforeHigh", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xed\xb0\x80\xed\xa0\x80",
     "\xed\xb0\x80\xed\xa0\x80"},
    {"NulInTwoBytes", std::u16string(1, u'\0'), nullptr, "\xc0\x80"},
    {"ByteThatBeginsNoForm", u"a\ufffdb", nullptr, "a\xf0" "b"},
};
// clang-format on

class JniHostText : public testing::TestWithParam<HostTextCase> {};

TEST_P(JniHostText, ConvertsEachCodePointWhole)
{
    const HostTextCase& c = GetParam();
    if (c.utf8) {
        EXPECT_EQ(c.utf8, CheckingJniEnv::utf8(c.units));
    }
    CheckingJniEnv jni;
    jstring text = jni.env()->NewStringUTF(c.modified);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(c.units, CheckingJniEnv::object(text)->text);
}

INSTANTIATE_TEST_SUITE_P(Rows, JniHostText, testing::ValuesIn(hostTextCases),
                         [](const testing::TestParamInfo<HostTextCase>& c) { return c.param.label; });

} // namespace
