/*
 * Runs collectServices against service keys that a fixture puts in the registry, and compares the
 * list it fills with expected pairs of name and path in UTF-8. Many tests go through scan(), which
 * collects for both prefixes, checks that handles are closed and converts the records. Tests that
 * need another prefix order, an error code or an observer call collectServices themselves. Results
 * are expected by prefix first and by enumeration order within a prefix. The observer tests record
 * decisions or write values in the middle of a walk, and a parameterized suite repeats the
 * decoding check for two-byte code pages.
 */
#include "checking_jni_env.h"
#if !defined(_WIN32)
#include "platform/standin/registry_standin_control.h"
#endif
#include "records/service_list_owner.h"
#include "records/service_records.h"
#include "registry_handles.h"
#include "services/registry_key.h"
#include "services/scan_observer.h"
#include "services/service_scan.h"
#include "services/wide_literal.h"
#include "services_fixture.h"
#include "support/code_page_cases.h"
#include "utf16_text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using Collected = std::vector<std::pair<std::string, std::string>>; // UTF-8

std::string utf8(const std::uint16_t* units, std::size_t length)
{
    return CheckingJniEnv::utf8(std::u16string(reinterpret_cast<const char16_t*>(units), length));
}

Collected contents(const ServiceList& list)
{
    Collected records;
    for (const ServiceRecord* record = list.first; record; record = record->next) {
        records.emplace_back(utf8(record->serviceName, record->serviceNameLength),
                             utf8(record->imagePath, record->imagePathLength));
    }
    return records;
}

// Puts one record in the list ahead of a scan, so a test can tell that new records go behind it
// and that a scan which fails or finds nothing leaves it alone. The function must return void
// because ASSERT_EQ returns without a value, and a failure there ends this helper but not the
// calling test.
void appendEarlierRecord(ServiceList& list)
{
    const std::u16string name = u"earlier";
    const std::u16string imagePath = u"record";
    ASSERT_EQ(1, appendServiceRecord(list, reinterpret_cast<const std::uint16_t*>(name.data()), name.size(),
                                     reinterpret_cast<const std::uint16_t*>(imagePath.data()), imagePath.size()));
}

// This order is also the order of the groups in the result. Neither text is a prefix of the other,
// so no name can belong to both groups.
const char* const bothPrefixes[] = {"VelmorService", "VelmorQMXService"};

class ServiceScan : public testing::Test {
  protected:
    // Uses EXPECT rather than ASSERT, so the records are still returned after a failure and the
    // caller's comparison shows them too. The list is not cleared first: whatever it held is part
    // of the result.
    Collected scan()
    {
        EXPECT_EQ(0, collectServices(bothPrefixes, 2, owner.list));
        expectHandlesClosed(registry);
        return contents(owner.list);
    }

    ServicesFixture registry;
    ServiceListOwner owner;
};

TEST_F(ServiceScan, ARegistryKeyOpenedTwiceHoldsOneHandleAndClosesIt)
{
    registry.addService("VelmorServiceA", "a");
    {
        RegistryKey key;
        EXPECT_EQ(ERROR_SUCCESS,
                  key.openLocalMachine(wideLiteral("SYSTEM\\CurrentControlSet\\Services").text, KEY_READ));
        // The second open reuses the same object while the first handle is still held. It has to
        // close that handle, or the count below would be 2 instead of 1.
        EXPECT_EQ(ERROR_SUCCESS,
                  key.openLocalMachine(wideLiteral("SYSTEM\\CurrentControlSet\\Services\\VelmorServiceA").text,
                                       KEY_QUERY_VALUE));
        EXPECT_NE(nullptr, key.get());
        expectHandlesOpen(registry, 1);
    }
    // The object went out of scope just before, so its destructor must have closed the remaining
    // handle.
    expectHandlesClosed(registry);
}

TEST_F(ServiceScan, NoMatchLeavesTheListAsItWas)
{
    registry.addService("Spooler", "c:\\windows\\spoolsv.exe");
    appendEarlierRecord(owner.list);
    EXPECT_EQ((Collected{{"earlier", "record"}}), scan());
}

TEST_F(ServiceScan, PrefixIsCaseSignificantAndMayBeTheWholeName)
{
    // Two names differ from the prefix only in case and must not match, although the registry
    // itself compares key names without regard to case. VelmorServic is one letter short, while
    // the bare prefix counts as a match with nothing after it.
    registry.addService("VELMORSERVICEPROD1", "c:\\a\\bin\\a.exe");
    registry.addService("velmorservicePROD1x", "c:\\b\\bin\\b.exe");
    registry.addService("VelmorService", "c:\\c\\bin\\c.exe");
    registry.addService("VelmorServic", "c:\\d\\bin\\d.exe");
    // A fullwidth letter is another character, not another case of V.
    registry.addService(u8"\uff36elmorServiceX", "c:\\e\\bin\\e.exe");
    EXPECT_EQ((Collected{{"VelmorService", "c:\\c\\bin\\c.exe"}}), scan());
}

TEST_F(ServiceScan, OneWalkPutsEachGroupInEnumerationOrderBehindWhatTheListHeld)
{
    // The keys are created out of name order and with the groups mixed. Plain name order would put
    // the VelmorQMXService keys first, as Q sorts before S, so the expected list shows that the
    // prefix decides before the name does.
    registry.addService("VelmorServiceB", "b");
    registry.addService("VelmorQMXServiceC", "c");
    registry.addService("VelmorQMXServiceA", "qa");
    registry.addService("VelmorServiceA", "a");
    appendEarlierRecord(owner.list);
    EXPECT_EQ((Collected{{"earlier", "record"},
                         {"VelmorServiceA", "a"},
                         {"VelmorServiceB", "b"},
                         {"VelmorQMXServiceA", "qa"},
                         {"VelmorQMXServiceC", "c"}}),
              scan());
}

TEST_F(ServiceScan, PrefixesAreReportedInTheOrderGiven)
{
    registry.addService("VelmorServiceA", "a");
    registry.addService("VelmorQMXServiceB", "b");
    const char* const reversed[] = {"VelmorQMXService", "VelmorService"};
    EXPECT_EQ(0, collectServices(reversed, 2, owner.list));
    EXPECT_EQ((Collected{{"VelmorQMXServiceB", "b"}, {"VelmorServiceA", "a"}}), contents(owner.list));
}

TEST_F(ServiceScan, UnreadableServicesAreSkippedAndTheWalkGoesOn)
{
    registry.addService("VelmorServiceA", "a");
    // This key matches the prefix but has no ImagePath. It must give no record, and C behind it
    // must still be found.
    registry.addKey("VelmorServiceB");
    registry.addService("VelmorServiceC", "c");
    EXPECT_EQ((Collected{{"VelmorServiceA", "a"}, {"VelmorServiceC", "c"}}), scan());
}

#if !defined(_WIN32)
// Reading a service's ImagePath needs no right beyond KEY_QUERY_VALUE, and a
// key whose security grants only that is read like any other.
TEST_F(ServiceScan, AServiceKeyGrantingOnlyQueryValueIsRead)
{
    registry.addService("VelmorServiceA", "a");
    registry.addService("VelmorServiceB", "b");
    // Opening this key with KEY_READ would ask for more than it grants, and A would then be
    // missing from the result.
    standinGrantOnly("SYSTEM\\CurrentControlSet\\Services\\VelmorServiceA", KEY_QUERY_VALUE);
    EXPECT_EQ((Collected{{"VelmorServiceA", "a"}, {"VelmorServiceB", "b"}}), scan());
}
#endif

// The stack buffer holds 512 units and a terminator's worth is not needed:
// every length around it, and up to the longest command line, is read whole.
TEST_F(ServiceScan, ImagePathsOfAnyLengthUpTo32767CharactersAreKept)
{
    Collected expected;
    for (const std::size_t length : {127u, 128u, 300u, 511u, 512u, 513u, 4096u, 32767u}) {
        // Adding 100000 gives every name six digits, so name order equals length order: 512
        // becomes VelmorService100512 and 4096 becomes VelmorService104096. With the bare numbers,
        // 4096 would sort before 512 and the expected order would be wrong.
        const std::string name = "VelmorService" + std::to_string(100000 + length);
        // The three characters of the drive prefix count towards the length: for 127 they are
        // followed by 124 letters.
        const std::string imagePath = "c:\\" + std::string(length - 3, 'p');
        registry.addService(name, imagePath);
        expected.emplace_back(name, imagePath);
    }
    // These two paths, one character over the limit and far over it, are not added to the expected
    // records, so the scan must leave both services out and still succeed.
    registry.addService("VelmorService200000", std::string(32768, 'l'));
    registry.addService("VelmorService200001", REG_SZ, std::string(40000, 'm'));
    EXPECT_EQ(expected, scan());
}

TEST_F(ServiceScan, TextValuesAreNeverReadPastWhatWasRead)
{
    // A text value stored without its terminator, or with an odd byte over.
    registry.addService("VelmorServiceFullSz", REG_SZ, std::string(512, 'z'));
    registry.addServiceWithValueBytes("VelmorServiceOdd", REG_SZ, utf16Bytes(u"c:\\o\\bin\\o.exe") + "x");
    // Longer than the stack buffer, so read again into the heap: the odd byte
    // needs a unit of its own there.
    const std::string longOdd = "c:\\" + std::string(697, 'o');
    // The text has 700 units, or 1400 bytes, and the extra x makes 1401. A buffer counted in whole
    // units therefore has to round up to 701, and the half unit must not show up in the path.
    registry.addServiceWithValueBytes("VelmorServiceOddLong", REG_SZ, utf16Bytes(utf16FromUtf8(longOdd)) + "x");
    // The s suffix keeps the NUL inside the string. Of the 127 units stored, the path is the 14
    // before that NUL.
    registry.addService("VelmorServiceNul", REG_SZ, "c:\\n\\bin\\n.exe\0tail"s + std::string(108, 't'));
    // Only the first string of a multi-string value becomes the path.
    registry.addService("VelmorServiceMulti", REG_MULTI_SZ, "c:\\m\\bin\\m.exe\0second\0\0"s);
    EXPECT_EQ((Collected{{"VelmorServiceFullSz", std::string(512, 'z')},
                         {"VelmorServiceMulti", "c:\\m\\bin\\m.exe"},
                         {"VelmorServiceNul", "c:\\n\\bin\\n.exe"},
                         {"VelmorServiceOdd", "c:\\o\\bin\\o.exe"},
                         {"VelmorServiceOddLong", longOdd}}),
              scan());
}

TEST_F(ServiceScan, ExpandableValuesAreTakenUnexpanded)
{
    // This overload stores just the units it is given, so the terminator is written out here.
    registry.addService("VelmorServiceE", REG_EXPAND_SZ, "%SystemRoot%\\system32\\x.exe\0"s);
    EXPECT_EQ((Collected{{"VelmorServiceE", "%SystemRoot%\\system32\\x.exe"}}), scan());
}

// Bytes of a value that is not text are taken up to the first NUL and
// decoded from the ANSI code page, never read past what was read.
TEST_F(ServiceScan, ValuesThatAreNotTextAreDecodedFromTheAnsiCodePage)
{
    // The decoding depends on the ANSI code page of the process, which the fixture may not be able
    // to choose, so the test is skipped where it does not fit.
    if (!registry.useCodePage(1252)) {
        GTEST_SKIP() << "the process's ANSI code page is " << ServicesFixture::ansiCodePage();
    }
    registry.addService("VelmorServiceBinary", REG_BINARY, "c:\\caf\xe9\\bin\\x.exe\0tail"s);
    registry.addService("VelmorServiceDword", REG_DWORD, "ab\\\0"s);
    registry.addService("VelmorServiceFull", REG_BINARY, std::string(600, 'u'));
    // A value that exists but is empty still gives a record, with an empty path. A service without
    // the value gives none.
    registry.addService("VelmorServiceNone", REG_NONE, "");
    // 0x81 is one of the five bytes Windows-1252 leaves undefined.
    registry.addService("VelmorServiceUndefined", REG_BINARY, "c:\\\x81\\bin\\x"s);
    EXPECT_EQ((Collected{{"VelmorServiceBinary", u8"c:\\caf\u00e9\\bin\\x.exe"},
                         {"VelmorServiceDword", "ab\\"},
                         {"VelmorServiceFull", std::string(600, 'u')},
                         {"VelmorServiceNone", ""},
                         {"VelmorServiceUndefined", u8"c:\\\u0081\\bin\\x"}}),
              scan());
}

TEST_F(ServiceScan, NamesUpToTheRegistrysLimitAreCollected)
{
    // The prefix has 13 characters, and 242 more make 255, the longest name a registry key can
    // have.
    const std::string longest = "VelmorService" + std::string(242, 'x');
    // This name also has 255 characters but matches no prefix. It sorts ahead of the others, so
    // the walk meets a name of full length before those it has to collect.
    registry.addKey(std::string(255, 'A'));
    registry.addService(longest, "longest");
    registry.addService(u8"VelmorService" + std::string(100, 'y') + u8"\u30c6\u30b9\u30c8", "script");
    EXPECT_EQ((Collected{{longest, "longest"},
                         {u8"VelmorService" + std::string(100, 'y') + u8"\u30c6\u30b9\u30c8", "script"}}),
              scan());
}

TEST_F(ServiceScan, ServicesKeyThatCannotBeOpenedReturnsItsError)
{
    registry.addService("VelmorServiceA", "a");
    const LONG failure = registry.failServicesOpen();
    // Without this check, a fixture that failed to block the key would make the comparison below
    // expect success.
    ASSERT_NE(ERROR_SUCCESS, failure);
    appendEarlierRecord(owner.list);
    EXPECT_EQ(failure, collectServices(bothPrefixes, 2, owner.list));
    EXPECT_EQ((Collected{{"earlier", "record"}}), contents(owner.list));
}

// The groups are a fixed array: a scan for more prefixes than it holds is
// refused before it touches the registry or the list.
TEST_F(ServiceScan, MorePrefixesThanTheGroupsHoldAreRefused)
{
    registry.addService("VelmorServiceA", "a");
    // VelmorService comes last in both arrays. With nine prefixes, a scan that merely dropped the
    // surplus one would return 0, and with eight the match proves that the last group is usable.
    const char* const ninePrefixes[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "VelmorService"};
    const char* const eightPrefixes[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "VelmorService"};
    EXPECT_EQ(ERROR_INVALID_PARAMETER, collectServices(ninePrefixes, 9, owner.list));
    EXPECT_EQ(nullptr, owner.list.first);
    EXPECT_EQ(0, collectServices(eightPrefixes, 8, owner.list));
    EXPECT_EQ((Collected{{"VelmorServiceA", "a"}}), contents(owner.list));
}

// One observer report with its texts copied into strings, so the reports can be compared after the
// scan has returned.
struct Observed {
    std::string name;
    SubkeyDecision decision;
    std::string imagePath;
    std::size_t valueBytesRead;

    bool operator==(const Observed& other) const
    {
        return name == other.name && decision == other.decision && imagePath == other.imagePath &&
               valueBytesRead == other.valueBytesRead;
    }
};

// In SubkeyDecision's order.
const char* const decisionNames[] = {"collected",    "notMatched",       "nameTooLong", "nameHasNul",
                                     "keyNotOpened", "imagePathMissing", "readFailed",  "imagePathTooLong",
                                     "outOfMemory",  "enumerationFailed"};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages. A
// decision beyond the table is printed as its number, and the temporary string behind that c_str()
// lives until the whole output statement has ended.
void PrintTo(const Observed& o, std::ostream* out)
{
    const auto decision = static_cast<std::size_t>(o.decision);
    *out << o.name << ": "
         << (decision < std::size(decisionNames) ? decisionNames[decision] : std::to_string(decision).c_str()) << " "
         << o.imagePath << " (" << o.valueBytesRead << ")";
}

TEST_F(ServiceScan, TheObserverHearsEachDecisionWithTheTextTheRecordKeeps)
{
    registry.addService(u8"VelmorService\uff22", "c:\\w\\bin\\w.exe");
    registry.addKey("VelmorServiceMissing");
    registry.addService("VelmorServiceBinary", REG_BINARY, "c:\\b\\bin\\b.exe");
    registry.addService("Other", "c:\\o.exe");
    std::vector<Observed> decisions;
    const ScanObserver observer{[](int, void*) {},
                                [](const SubkeyReport& report, void* context) {
                                    // Keys that match no prefix are left out, since a real
                                    // registry may hold many of them, and so are reports without a
                                    // name. A null path is stored as "-" to keep it apart from an
                                    // empty one.
                                    if (report.name && report.decision != SubkeyDecision::notMatched) {
                                        static_cast<std::vector<Observed>*>(context)->push_back(
                                            {utf8(report.name, report.nameLength), report.decision,
                                             report.imagePath ? utf8(report.imagePath, report.imagePathLength) : "-",
                                             report.valueBytesRead});
                                    }
                                },
                                &decisions};
    EXPECT_EQ(0, collectServices(bothPrefixes, 2, owner.list, &observer));
    // The last number is the size of the value in bytes. The binary path has 14 one-byte
    // characters, and the text path has 14 units and a terminator, 15 times 2 or 30. The fullwidth
    // letter sorts behind the ASCII names.
    EXPECT_EQ((std::vector<Observed>{
                  {"VelmorServiceBinary", SubkeyDecision::collected, "c:\\b\\bin\\b.exe", 14},
                  {"VelmorServiceMissing", SubkeyDecision::imagePathMissing, "-", 0},
                  {u8"VelmorService\uff22", SubkeyDecision::collected, "c:\\w\\bin\\w.exe", 30},
              }),
              decisions);
}

// The watch counts keys that come and go, not values: values written in
// other services while the walk runs leave it the only one.
TEST_F(ServiceScan, ValuesWrittenDuringTheWalkDoNotRepeatIt)
{
    registry.addService("AAAOther", "c:\\other\\0.exe");
    registry.addService("VelmorServiceA", "a");
    registry.addService("VelmorServiceB", "b");
    registry.addService("ZZZOther", "c:\\other\\0.exe");
    // State shared by both callbacks through the context pointer. It refers to the fixture, so the
    // second callback can write to the registry while the walk is running.
    struct Walks {
        ServicesFixture& registry;
        int walks;
        int writes;
    } walks{registry, 0, 0};
    const ScanObserver observer{[](int, void* context) { ++static_cast<Walks*>(context)->walks; },
                                [](const SubkeyReport&, void* context) {
                                    auto& self = *static_cast<Walks*>(context);
                                    // The number rises with each report, so each round stores a
                                    // path different from the one before.
                                    const std::string path = "c:\\other\\" + std::to_string(++self.writes) + ".exe";
                                    self.registry.addService("AAAOther", path);
                                    self.registry.addService("ZZZOther", path);
                                },
                                &walks};
    EXPECT_EQ(0, collectServices(bothPrefixes, 2, owner.list, &observer));
    EXPECT_EQ((Collected{{"VelmorServiceA", "a"}, {"VelmorServiceB", "b"}}), contents(owner.list));
    EXPECT_EQ(1, walks.walks);
    // Each of the four keys added above brings at least one report, and each report counts one
    // write. Other services on the machine can add more, so this is a lower bound; it shows that
    // values really were written during the walk.
    EXPECT_LE(4, walks.writes);
}

// A value that is not text, in a two-byte code page: decoded whole, so a
// trail byte is never taken for a letter or a backslash.
class ServiceScanCodePage : public ServiceScan, public testing::WithParamInterface<CodePageCase> {};

TEST_P(ServiceScanCodePage, DecodesANonTextImagePathWithTheCodePage)
{
    const CodePageCase& c = GetParam();
    if (!registry.useCodePage(c.codePage)) {
        GTEST_SKIP() << "the process's ANSI code page is " << ServicesFixture::ansiCodePage();
    }
    // In the case Cp932TrailBackslashAndLetter, for example, the bytes 83 5C must come out as the
    // single character U+30BD and not leave a backslash behind.
    registry.addService(c.name, REG_BINARY, c.imagePathBytes);
    EXPECT_EQ((Collected{{c.name, c.imagePath}}), scan());
}

// The label becomes part of the test's name, so it must be unique and may hold only ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TwoByteCodePages, ServiceScanCodePage, testing::ValuesIn(codePageCases),
                         [](const testing::TestParamInfo<CodePageCase>& c) { return c.param.label; });

} // namespace
