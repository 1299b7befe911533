#include "services/registry_key.h"
#include "services/scan_observer.h"
#include "services/service_list_owner.h"
#include "services/service_records.h"
#include "services/service_scan.h"
#include "services_fixture.h"
#include "support/registry_handles.h"
#include "support/code_page_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using Collected = std::vector<std::pair<std::string, std::string>>;

Collected contents(const ServiceList& list)
{
    Collected records;
    for (const ServiceRecord* record = list.first; record; record = record->next) {
        records.emplace_back(record->serviceName, record->imagePath);
    }
    return records;
}

const char* const bothPrefixes[] = {"VelmorService", "VelmorQMXService"};

class ServiceScan : public testing::Test {
  protected:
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
        EXPECT_EQ(ERROR_SUCCESS, key.openLocalMachine("SYSTEM\\CurrentControlSet\\Services", KEY_READ));
        EXPECT_EQ(ERROR_SUCCESS,
                  key.openLocalMachine("SYSTEM\\CurrentControlSet\\Services\\VelmorServiceA", KEY_QUERY_VALUE));
        EXPECT_NE(nullptr, key.get());
        expectHandlesOpen(registry, 1);
    }
    expectHandlesClosed(registry);
}

TEST_F(ServiceScan, NoMatchLeavesTheListAsItWas)
{
    registry.addService("Spooler", "c:\\windows\\spoolsv.exe");
    ASSERT_EQ(1, appendServiceRecord(owner.list, "earlier", "record"));
    EXPECT_EQ((Collected{{"earlier", "record"}}), scan());
}

TEST_F(ServiceScan, PrefixIsCaseSignificantAndMayBeTheWholeName)
{
    registry.addService("VELMORSERVICEPROD1", "c:\\a\\bin\\a.exe");
    registry.addService("velmorservicePROD1x", "c:\\b\\bin\\b.exe");
    registry.addService("VelmorService", "c:\\c\\bin\\c.exe");
    registry.addService("VelmorServic", "c:\\d\\bin\\d.exe");
    EXPECT_EQ((Collected{{"VelmorService", "c:\\c\\bin\\c.exe"}}), scan());
}

TEST_F(ServiceScan, OneWalkPutsEachGroupInEnumerationOrderBehindWhatTheListHeld)
{
    registry.addService("VelmorServiceB", "b");
    registry.addService("VelmorQMXServiceC", "c");
    registry.addService("VelmorQMXServiceA", "qa");
    registry.addService("VelmorServiceA", "a");
    ASSERT_EQ(1, appendServiceRecord(owner.list, "earlier", "record"));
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
    registry.addKey("VelmorServiceB");
    registry.addService("VelmorServiceC", "c");
    EXPECT_EQ((Collected{{"VelmorServiceA", "a"}, {"VelmorServiceC", "c"}}), scan());
}

TEST_F(ServiceScan, ImagePathsUpTo127CharactersAreKept)
{
    const std::string fits(127, 'f');
    const std::string tooLong(128, 'l');
    registry.addService("VelmorServiceFits", fits);
    registry.addService("VelmorServiceLong", tooLong);
    registry.addService("VelmorServiceLonger", std::string(300, 'x'));
    EXPECT_EQ((Collected{{"VelmorServiceFits", fits}}), scan());
}

TEST_F(ServiceScan, UnterminatedValuesAreNeverReadPastWhatWasRead)
{
    // Binary values come back unterminated; anything read beyond their size
    // would show up in the text.
    registry.addService("VelmorServiceShort", REG_BINARY, "c:\\s\\bin\\s.exe");
    registry.addService("VelmorServiceFull", REG_BINARY, std::string(128, 'u'));
    // A string stored without a terminator needs room for one.
    registry.addService("VelmorServiceFullSz", REG_SZ, std::string(128, 'z'));
    registry.addService("VelmorServiceNul", REG_SZ, "c:\\n\\bin\\n.exe\0tail"s + std::string(108, 't'));
    EXPECT_EQ((Collected{{"VelmorServiceNul", "c:\\n\\bin\\n.exe"}, {"VelmorServiceShort", "c:\\s\\bin\\s.exe"}}),
              scan());
}

TEST_F(ServiceScan, ExpandableValuesAreTakenUnexpanded)
{
    registry.addService("VelmorServiceE", REG_EXPAND_SZ, "%SystemRoot%\\system32\\x.exe\0"s);
    EXPECT_EQ((Collected{{"VelmorServiceE", "%SystemRoot%\\system32\\x.exe"}}), scan());
}

TEST_F(ServiceScan, OverlongNamesAreSkippedWithoutEndingTheWalk)
{
    // "AAA..." sorts ahead of the Velmor services and cannot be enumerated
    // into a 128-character buffer.
    registry.addKey(std::string(130, 'A'));
    registry.addKey(std::string(128, 'B'));
    registry.addService("VelmorServiceAfter", "after");
    const std::string longest = "VelmorService" + std::string(114, 'x');
    registry.addService(longest, "longest");
    registry.addService(longest + "y", "too long");
    EXPECT_EQ((Collected{{"VelmorServiceAfter", "after"}, {longest, "longest"}}), scan());
}

TEST_F(ServiceScan, ServicesKeyThatCannotBeOpenedReturnsItsError)
{
    registry.addService("VelmorServiceA", "a");
    const LONG failure = registry.failServicesOpen();
    ASSERT_NE(ERROR_SUCCESS, failure);
    ASSERT_EQ(1, appendServiceRecord(owner.list, "earlier", "record"));
    EXPECT_EQ(failure, collectServices(bothPrefixes, 2, owner.list));
    EXPECT_EQ((Collected{{"earlier", "record"}}), contents(owner.list));
}

TEST_F(ServiceScan, TheObserverNamesLookAlikeNamesAndLeavesThemOut)
{
    registry.addService("VelmorServiceA", "a");
    registry.addService("VelmorServiceA\\Parameters", "p");
    registry.addLookAlikeService(u8"VelmorServiceA\uff3cParameters", "VelmorServiceA\\Parameters", "x");
    registry.addLookAlikeService(u8"VelmorService\u0101", "VelmorServicea", "y");
    std::vector<std::pair<std::string, SubkeyDecision>> decisions;
    const ScanObserver observer{[](int, void*) {},
                                [](const SubkeyReport& report, void* context) {
                                    if (report.group == 0) {
                                        static_cast<decltype(decisions)*>(context)->emplace_back(
                                            std::string(report.name, report.nameLength), report.decision);
                                    }
                                },
                                &decisions};
    EXPECT_EQ(0, collectServices(bothPrefixes, 2, owner.list, &observer));
    EXPECT_EQ((Collected{{"VelmorServiceA", "a"}}), contents(owner.list));
    // Where a look-alike sorts depends on its real name.
    std::sort(decisions.begin() + 1, decisions.end());
    EXPECT_EQ((std::vector<std::pair<std::string, SubkeyDecision>>{
                  {"VelmorServiceA", SubkeyDecision::collected},
                  {"VelmorServiceA\\Parameters", SubkeyDecision::nameHasBackslash},
                  {"VelmorServicea", SubkeyDecision::duplicateName}}),
              decisions);
}

// The scan hands on the registry's bytes as they are: two-byte text is not
// touched before it is decoded.
class ServiceScanCodePage : public ServiceScan, public testing::WithParamInterface<CodePageCase> {};

TEST_P(ServiceScanCodePage, CollectsTheCodePageBytesUnchanged)
{
    const CodePageCase& c = GetParam();
    if (!registry.useCodePage(c.codePage)) {
        GTEST_SKIP() << "the process's ANSI code page is " << ServicesFixture::ansiCodePage();
    }
    registry.addService(c.name, c.imagePath);
    EXPECT_EQ((Collected{{c.name, c.imagePath}}), scan());
}

INSTANTIATE_TEST_SUITE_P(TwoByteCodePages, ServiceScanCodePage, testing::ValuesIn(codePageCases),
                         [](const testing::TestParamInfo<CodePageCase>& c) { return c.param.label; });

} // namespace
