// Names and ImagePaths in any script, of any length the registry allows, as
// the keys hold them: the call reports every service with its own name and
// its own home, whatever the ANSI code page could have held.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "native_entry.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A registry key to set up for a case. The name is the whole key name, prefix included, and an
// empty imagePath means the key exists without the value, not that the value is empty text.
struct Service {
    std::string name;      // UTF-8
    std::string imagePath; // UTF-8, REG_SZ; empty: no ImagePath value
};

// One run of the call against a registry holding only these services. The expected list is flat,
// each SID followed by its home, and its order counts because whole vectors are compared. An empty
// list with raises false means the call returns no services and raises nothing.
struct OwnTextCase {
    std::string label; // starts with the code page it runs in: Cp1252 or Cp932
    unsigned codePage;
    std::vector<Service> services;
    std::vector<std::string> expected; // UTF-8; or the message key raised
    // When set, expected holds the message key as its first element, so it must not be empty.
    bool raises = false;
};

// GoogleTest finds this overload by argument type; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const OwnTextCase& c, std::ostream* out)
{
    *out << c.label;
}

// Alternates two katakana, so japanese(3) is U+30C6 U+30B9 U+30C6. Each is one UTF-16 unit but
// three UTF-8 bytes: japanese(60) is 60 characters in a string whose size() is 180.
std::string japanese(std::size_t characters)
{
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) {
        text += i % 2 == 0 ? u8"\u30c6" : u8"\u30b9";
    }
    return text;
}

// The prefix is 13 characters, so the name has 13 + 127 = 140, and the SID expected is the 127
// that follow the prefix.
const std::string longName = "VelmorService" + std::string(127, 'n');
// The home expected stops before \bin, so neither the program's name nor its -a argument may show
// up in the result.
const std::string longImagePath = "c:\\" + std::string(280, 'p') + "\\bin\\x.exe -a";
// The last and first code point of each UTF-8 length and of UTF-16's pairs,
// and the pairs whose high unit is the last.
const std::string boundaries = u8"\u07ff\u0800\uffff\U00010000\U0010fc00\U0010ffff";

// Cases that hold in any code page run in both.
std::vector<OwnTextCase> anyCodePage(unsigned codePage)
{
    // Gives the same row a different label in each code page's list.
    const std::string page = "Cp" + std::to_string(codePage);
    return {
        {page + "NameOf140Characters", codePage, {{longName, "c:\\n\\bin\\n.exe"}}, {std::string(127, 'n'), "C:\\N"}},
        {page + "ImagePathOf300Characters",
         codePage,
         {{"VelmorServiceP", longImagePath}},
         {"P", "C:\\" + std::string(280, 'P')}},
        {page + "JapaneseNameOf73Characters",
         codePage,
         {{"VelmorService" + japanese(60), "c:\\j\\bin\\j.exe"}},
         {japanese(60), "C:\\J"}},
        {page + "CodePointsAtEveryBoundaryOfUtf8AndUtf16",
         codePage,
         {{"VelmorService" + boundaries, "c:\\" + boundaries + "\\bin\\x.exe"}},
         {boundaries, "C:\\" + boundaries}},
    };
}

std::vector<OwnTextCase> cp1252Cases()
{
    std::vector<OwnTextCase> cases = {
        {"Cp1252PolishUserFolder",
         1252,
         {{"VelmorServiceL", u8"c:\\users\\\u0142ukasz\\velmor\\bin\\x.exe"}},
         {"L", u8"C:\\USERS\\\u0142UKASZ\\VELMOR"}},
        {"Cp1252TurkishFolders",
         1252,
         {{"VelmorServiceT", u8"c:\\kullan\u0131c\u0131lar\\\u015fule\\bin\\x.exe"}},
         {"T", u8"C:\\KULLAN\u0131C\u0131LAR\\\u015fULE"}},
        {"Cp1252CzechFolders",
         1252,
         {{"VelmorServiceC", u8"c:\\u\u017eivatel\u00e9\\ji\u0159\u00ed\\bin\\x.exe"}},
         {"C", u8"C:\\U\u017eIVATEL\u00e9\\JI\u0159\u00ed"}},
        {"Cp1252JapaneseFolder",
         1252,
         {{"VelmorServiceJ", u8"C:\\\u30c6\u30b9\u30c8\\bin\\x.exe"}},
         {"J", u8"C:\\\u30c6\u30b9\u30c8"}},
        {"Cp1252JapaneseName",
         1252,
         {{u8"VelmorService\u30c6\u30b9\u30c8", "c:\\t\\bin\\t.exe"}},
         {u8"\u30c6\u30b9\u30c8", "C:\\T"}},
        {"Cp1252FullwidthBesideAsciiTwin",
         1252,
         {{"VelmorServiceB", "c:\\b\\bin\\b.exe"}, {u8"VelmorService\uff22", "c:\\fb\\bin\\b.exe"}},
         {"B", "C:\\B", u8"\uff22", "C:\\FB"}},
        {"Cp1252FullwidthAlone", 1252, {{u8"VelmorService\uff22", "c:\\fb\\bin\\b.exe"}}, {u8"\uff22", "C:\\FB"}},
        {"Cp1252FullwidthBesideAnotherCaseOfItsTwin",
         1252,
         {{"velmorserviceX", "c:\\other\\bin\\x.exe"}, {u8"VelmorService\uff38", "c:\\own\\bin\\x.exe"}},
         {u8"\uff38", "C:\\OWN"}},
        {"Cp1252FullwidthWithoutImagePathBesideAnotherCaseOfItsTwin",
         1252,
         {{"velmorserviceX", "c:\\other\\bin\\x.exe"}, {u8"VelmorService\uff38", ""}},
         {}},
        {"Cp1252FullwidthPrefixLetterIsNotOurs",
         1252,
         {{"velmorServiceX", "c:\\other\\bin\\x.exe"}, {u8"\uff36elmorServiceX", "c:\\own\\bin\\x.exe"}},
         {}},
        {"Cp1252AnotherKeysBadPathIsNotOurs",
         1252,
         {{"VelmorServiceA", "c:\\a\\bin\\a.exe"},
          {"velmorserviceOld", "c:\\old\\old.exe"},
          {u8"VelmorService\uff2fld", "c:\\own\\bin\\x.exe"}},
         {"A", "C:\\A", u8"\uff2fld", "C:\\OWN"}},
        {"Cp1252OwnBadPathStillRaises",
         1252,
         {{"VelmorServiceA", "c:\\a\\bin\\a.exe"}, {u8"VelmorService\uff2fld", "c:\\own\\x.exe"}},
         {"PluvenorUnexpectedImagePathException"},
         true},
    };
    for (OwnTextCase& c : anyCodePage(1252)) {
        cases.push_back(c);
    }
    return cases;
}

// The bare prefix is a service too, with an empty SID, and has to stay apart from the key that
// adds a yen sign to it.
std::vector<OwnTextCase> cp932Cases()
{
    std::vector<OwnTextCase> cases = {
        {"Cp932AccentedFolder", 932, {{"VelmorServiceE", u8"c:\\caf\u00e9\\bin\\x.exe"}}, {"E", u8"C:\\CAF\u00e9"}},
        // The yen sign was the code page's look-alike of a backslash.
        {"Cp932YenSignBesideTheBarePrefix",
         932,
         {{"VelmorService", "c:\\bare\\bin\\x.exe"}, {u8"VelmorService\u00a5", "c:\\yen\\bin\\x.exe"}},
         {"", "C:\\BARE", u8"\u00a5", "C:\\YEN"}},
    };
    for (OwnTextCase& c : anyCodePage(932)) {
        cases.push_back(c);
    }
    return cases;
}

class OwnText : public testing::TestWithParam<OwnTextCase> {};

TEST_P(OwnText, EveryServiceIsReportedWithItsOwnNameAndHome)
{
    const OwnTextCase& c = GetParam();
    ServicesFixture registry;
    // A process has one ANSI code page, so cases written for another are skipped before any key is
    // added.
    if (!registry.useCodePage(c.codePage)) {
        GTEST_SKIP() << "the process's ANSI code page is " << ServicesFixture::ansiCodePage();
    }
    for (const Service& service : c.services) {
        // Such a key is expected to be left out of the result without raising.
        if (service.imagePath.empty()) {
            registry.addKey(service.name);
        } else {
            registry.addService(service.name, service.imagePath);
        }
    }
    CheckingJniEnv jni;
    // Puts a wanted exception in the form callOutcome gives, "raised" and then the message key, so
    // one comparison serves both kinds of case.
    const std::vector<std::string> expected =
        c.raises ? std::vector<std::string>{"raised", c.expected.front()} : c.expected;
    EXPECT_EQ(expected, callOutcome(jni, registry));
}

// GoogleTest appends this to the test's name, so labels must be unique within a suite and hold
// only letters, digits and underscores.
std::string label(const testing::TestParamInfo<OwnTextCase>& c)
{
    return c.param.label;
}

INSTANTIATE_TEST_SUITE_P(SingleByteCodePage, OwnText, testing::ValuesIn(cp1252Cases()), label);
INSTANTIATE_TEST_SUITE_P(TwoByteCodePages, OwnText, testing::ValuesIn(cp932Cases()), label);

} // namespace
