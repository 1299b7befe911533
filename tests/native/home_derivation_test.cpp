#include "home/home_derivation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Borrows the string's buffer: the string must outlive the pointer and stay unchanged while it is
// used.
const Utf16Unit* units(const std::u16string& text)
{
    return reinterpret_cast<const Utf16Unit*>(text.data());
}

std::u16string text(const Utf16Unit* data, std::size_t length)
{
    return std::u16string(reinterpret_cast<const char16_t*>(data), length);
}

void printUnits(const char16_t* text, std::ostream* out)
{
    *out << '"';
    for (const char16_t* unit = text; *unit != u'\0'; ++unit) {
        if (*unit < 0x80) {
            *out << static_cast<char>(*unit);
        } else {
            *out << "\\u" << std::hex << static_cast<unsigned>(*unit) << std::dec;
        }
    }
    *out << '"';
}

struct SidCase {
    const char16_t* serviceName;
    const char16_t* sid;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of SidCase.
void PrintTo(const SidCase& c, std::ostream* out)
{
    printUnits(c.serviceName, out);
}

class SidFromServiceName : public testing::TestWithParam<SidCase> {};

TEST_P(SidFromServiceName, StripsThePrefixAndKeepsCase)
{
    const std::u16string name = GetParam().serviceName;
    const SidText sid = sidFromServiceName(units(name), name.size());
    EXPECT_EQ(std::u16string(GetParam().sid), text(sid.text, sid.length));
}

// Only one prefix is taken off, which VelmorServiceQMXServiceX shows by keeping QMXServiceX; a
// bare prefix gives an empty SID.
INSTANTIATE_TEST_SUITE_P(
    Table, SidFromServiceName,
    testing::Values(SidCase{u"VelmorServicePROD1", u"PROD1"}, SidCase{u"VelmorServiceSales", u"Sales"},
                    SidCase{u"VelmorQMXServiceINST2", u"INST2"}, SidCase{u"VelmorService", u""},
                    SidCase{u"VelmorQMXService", u""}, SidCase{u"VelmorServiceQMXServiceX", u"QMXServiceX"},
                    SidCase{u"VelmorService\u30c6\u30b9\u30c8a", u"\u30c6\u30b9\u30c8a"},
                    // Neither prefix, not even in another case: the name is kept whole.
                    SidCase{u"velmorservicePROD2", u"velmorservicePROD2"},
                    SidCase{u"VELMORQMXSERVICEINST3", u"VELMORQMXSERVICEINST3"}, SidCase{u"Spooler", u"Spooler"}));

struct HomeCase {
    const char16_t* imagePath;
    const char16_t* home; // null: no home
};

void PrintTo(const HomeCase& c, std::ostream* out)
{
    printUnits(c.imagePath, out);
}

class HomeFromImagePath : public testing::TestWithParam<HomeCase> {};

TEST_P(HomeFromImagePath, TakesWhatPrecedesTheLastBinWithAsciiLettersUpperCased)
{
    const std::u16string path = GetParam().imagePath;
    // Exactly as long as the path: anything written past it is caught.
    std::vector<Utf16Unit> home(path.size());
    std::size_t homeLength = 0;
    const bool found = homeFromImagePath(units(path), path.size(), home.data(), homeLength);
    if (!GetParam().home) {
        EXPECT_FALSE(found) << homeLength;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(std::u16string(GetParam().home), text(home.data(), homeLength));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HomeFromImagePath,
    testing::Values(HomeCase{u"c:\\apps\\home1\\bin\\svc.exe PROD1", u"C:\\APPS\\HOME1"},
                    HomeCase{u"C:\\Apps\\Home1\\Bin\\Svc.exe", u"C:\\APPS\\HOME1"},
                    HomeCase{u"c:\\a\\bin\\b\\bin\\x.exe", u"C:\\A\\BIN\\B"},
                    HomeCase{u"c:\\h\\bin\\x.exe -f d:\\z\\bin\\y", u"C:\\H\\BIN\\X.EXE -F D:\\Z"},
                    HomeCase{u"c:\\bin\\x.exe", u"C:"}, HomeCase{u"\\bin\\x.exe", u""},
                    HomeCase{u"c:\\bin.exe", nullptr}, HomeCase{u"c:\\tools\\binaries\\x.exe", nullptr},
                    HomeCase{u"c:\\app\\x.exe", nullptr}, HomeCase{u"", nullptr}, HomeCase{u"\\bin", nullptr},
                    HomeCase{u"\\bin\\", u""}, HomeCase{u"\\bIn\\", u""},
                    HomeCase{u"\"c:\\apps\\home1\\bin\\svc.exe\" PROD1", u"\"C:\\APPS\\HOME1"},
                    HomeCase{u"c:\\my_app.v2:\u00e9\u20ac\\bin\\x", u"C:\\MY_APP.V2:\u00e9\u20ac"},
                    // Other scripts keep their characters; ASCII beside them is still upper-cased.
                    HomeCase{u"c:\\\u30bd\u30d5\u30c8\\app\\bin\\x.exe", u"C:\\\u30bd\u30d5\u30c8\\APP"},
                    HomeCase{u"c:\\app\\\u8868bin\\x.exe", nullptr},
                    HomeCase{u"c:\\\uff42\uff49\uff4e\\x.exe", nullptr}));

TEST(HomeFromImagePathLength, AHomeIsAsLongAsThePathItComesFrom)
{
    std::u16string path(32000, u'a');
    path += u"\\bin\\x";
    std::vector<Utf16Unit> home(path.size());
    std::size_t homeLength = 0;
    ASSERT_TRUE(homeFromImagePath(units(path), path.size(), home.data(), homeLength));
    EXPECT_EQ(std::u16string(32000, u'A'), text(home.data(), homeLength));

    // 13 + 242 = 255 characters, the longest name a registry key can have.
    const std::u16string name = u"VelmorService" + std::u16string(242, u's');
    const SidText sid = sidFromServiceName(units(name), name.size());
    EXPECT_EQ(std::u16string(242, u's'), text(sid.text, sid.length));
}

} // namespace
