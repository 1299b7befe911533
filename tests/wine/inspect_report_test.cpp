// What pluvenor-inspect prints of a run, from findings made here: every
// decision that ends a call, and every way the DLL's build and answer can
// stand to the tool's, in the table and in JSON (read back strictly).

#include "inspect_report.h"
#include "inspect_text.h"
#include "strict_json.h"

#include "native/native_exception.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Builds Inspection values by hand, hands them to tableReport and jsonReport, and compares what
// the two print. Small helpers make the answers, the subkey findings and whole inspections; tables
// of rows combine them, and each parameterised test checks one row, one of them asking
// scanAccountsFor instead of the reports. JSON is read back through parsed, so malformed output
// fails the test that asked for it. The tables are built at start-up from the constants above
// them, in the order they stand, so a constant must be defined ahead of the rows that use it.
const std::string toolBuild = "1.0.0+1111111";
// Differs from toolBuild only behind the plus sign, in the commit, so a row using it shows that
// the same version number does not make the same build.
const std::string otherBuild = "1.0.0+2222222";

// The strings lie flat, a service's SID followed by its home, as in {"A", "C:\\A"} for one
// service. Without an argument it is an array of no services, which is still a successful answer
// and not a failure.
JavaResult array(std::vector<std::optional<std::u16string>> strings = {})
{
    JavaResult result;
    result.kind = JavaResult::Kind::array;
    result.strings = std::move(strings);
    return result;
}

// Both exceptions made with this share one class and differ in the message alone. That is enough
// to tell them apart: the row with getAll from the DLL and noBin from the tool expects
// answersAgree to be false.
JavaResult raised(const char* messageKey)
{
    JavaResult result;
    result.kind = JavaResult::Kind::exception;
    result.exceptionClass = nativeExceptionClass;
    result.message = messageKey;
    return result;
}

SubkeyFinding finding(const char16_t* name, SubkeyDecision decision, std::int32_t status = 0)
{
    SubkeyFinding f;
    f.name = name;
    f.decision = decision;
    f.group = "VelmorService";
    f.status = status;
    // Status 0 gets an empty text, not the system's message for success, because the reports must
    // never show that message as the reason of a failure.
    f.statusText = status != 0 ? systemMessage(status) : "";
    return f;
}

SubkeyFinding collected(const char16_t* name, const char16_t* imagePath, const char16_t* sid, const char16_t* home)
{
    SubkeyFinding f = finding(name, SubkeyDecision::collected);
    f.hasValue = true;
    f.valueType = REG_SZ;
    f.imagePath = imagePath;
    f.sid = sid;
    if (home) {
        f.home = home;
    } else {
        f.detail = FindingDetail::noBin;
    }
    return f;
}

Inspection inspection(JavaResult java, JavaResult own, ScanFindings scan, const std::string& dllVersion = toolBuild)
{
    Inspection i;
    i.dllPath = L"C:\\app\\pluvenor.dll";
    i.toolVersion = toolBuild;
    i.codePage = 1252;
    i.processBits = 64;
    i.reading.java = std::move(java);
    // Set after the answer is moved in, since that assignment replaces the whole JavaResult, its
    // version included. The tool's own answer gets no version here; the tool's build is in
    // toolVersion.
    i.reading.java.version = dllVersion;
    i.reading.own = std::move(own);
    i.reading.scan = std::move(scan);
    i.reading.readings = 1;
    return i;
}

JsonValue parsed(const std::string& json)
{
    std::string error;
    // The reader reports trouble through error and still returns a value, so a parse failure is
    // recorded here, with the JSON printed, and the caller carries on with what was read.
    JsonValue value = StrictJsonReader(json).read(error);
    EXPECT_EQ("", error) << json;
    return value;
}

std::string utf8Of(const std::u16string& text)
{
    // Units are copied one for one, which keeps surrogate pairs whole because wchar_t is 16 bits
    // wide on Windows.
    return utf8(std::wstring(text.begin(), text.end()));
}

// The last line of the table, and "failedBecause" of the JSON.
struct Because {
    std::string tableLine;
    std::string json; // "(none)" when the member is absent
};

Because because(const Inspection& i)
{
    const std::string table = tableReport(i);
    // The table ends in a newline, so the search for the one before the last line starts a
    // character ahead of it. For "a\nbc\n", 5 long, it starts at 3 and finds 1; the substring from
    // 2 with length 5 - 1 - 2 is "bc".
    const std::size_t last = table.rfind('\n', table.size() - 2);
    const JsonValue json = parsed(jsonReport(i));
    const JsonValue* failed = json.member(u"failedBecause");
    return {table.substr(last + 1, table.size() - last - 2), failed ? utf8Of(failed->string) : "(none)"};
}

struct BecauseCase {
    const char* label;
    Inspection inspection;
    // Only the start of the reason is compared, so rows with a system error stop after "error 6: "
    // and leave out the text Windows supplies, which depends on its language.
    const char* expected; // after "Java gets no array because of "
};

void PrintTo(const BecauseCase& c, std::ostream* out)
{
    *out << c.label;
}

// Takes status 0 as well, and many rows use it so, for a scan that succeeded. The walks count is 1
// unless the row is about a walk that was repeated.
ScanFindings failedScan(int status, std::vector<SubkeyFinding> subkeys, int walks = 1)
{
    return ScanFindings{status, walks, std::move(subkeys)};
}

// Works on its own copy and sets both signs of an unsteady registry: the flag, and as many
// readings as the tool allows. The rows that expect "5 times" in the first line depend on
// maxReadings being 5.
Inspection changedRegistry(Inspection i)
{
    i.reading.registryChanged = true;
    i.reading.readings = maxReadings;
    return i;
}

const JavaResult getAll = raised(getAllServicesMessageKey);
const JavaResult noBin = raised(unexpectedImagePathMessageKey);

// clang-format off
const BecauseCase becauseCases[] = {
    {"ReadFailed", inspection(getAll, getAll, failedScan(ERROR_INVALID_HANDLE, {
         collected(u"VelmorServiceA", u"c:\\a\\bin\\a.exe", u"A", u"C:\\A"),
         finding(u"VelmorServiceB", SubkeyDecision::readFailed, ERROR_INVALID_HANDLE)})),
     "VelmorServiceB: reading it failed, error 6: "},
    {"OutOfMemory", inspection(getAll, getAll, failedScan(ERROR_NOT_ENOUGH_MEMORY, {
         finding(u"VelmorServiceM", SubkeyDecision::outOfMemory, ERROR_NOT_ENOUGH_MEMORY)})),
     "VelmorServiceM: no memory for it: the call raises PluvenorGetAllServicesException"},
    {"EnumerationFailed", inspection(getAll, getAll, failedScan(ERROR_INVALID_HANDLE, {[] {
         SubkeyFinding f = finding(u"", SubkeyDecision::enumerationFailed, ERROR_INVALID_HANDLE);
         // Without a known name the report must fall back on the index, so this finding is
         // expected as "subkey 7" in angle brackets and not as an empty name.
         f.nameKnown = false;
         f.index = 7;
         return f;
     }()})),
     "\xE2\x9F\xA8subkey 7\xE2\x9F\xA9: listing the subkeys failed, error 6: "},
    {"NoBinInTheFirstGroupAheadOfTheSecond", inspection(noBin, noBin, failedScan(0, {
         [] { SubkeyFinding f = collected(u"VelmorQMXServiceQ", u"c:\\q.exe", u"Q", nullptr);
              f.group = "VelmorQMXService"; return f; }(),
         collected(u"VelmorServiceS", u"c:\\s.exe", u"S", nullptr)})),
     "VelmorServiceS: c:\\s.exe holds no \\BIN\\: the call raises PluvenorUnexpectedImagePathException"},
    {"ServicesKeyUnreadable", inspection(getAll, getAll, failedScan(ERROR_ACCESS_DENIED, {})),
     "the Services key cannot be read: error 5: "},
    {"KeptChanging", inspection(getAll, getAll, failedScan(ERROR_RETRY, {
         collected(u"VelmorServiceA", u"c:\\a\\bin\\a.exe", u"A", u"C:\\A")}, 9)),
     "services kept being added, removed or renamed for a second: the walk ran 9 times"},
    {"WalkMemory", inspection(getAll, getAll, failedScan(ERROR_NOT_ENOUGH_MEMORY, {
         collected(u"VelmorServiceA", u"c:\\a\\bin\\a.exe", u"A", u"C:\\A")})),
     "error 8: "},
    // The DLL raised where the tool's own read met nothing that fails the
    // call: never the success status of that read.
    {"DllFailedRegistryChanged", changedRegistry(inspection(getAll, array(), failedScan(0, {}))),
     "a failure that the tool's own read of Services did not meet: the registry changed between the DLL's read "
     "and the tool's"},
    {"DllFoundNoBinRegistryChanged", changedRegistry(inspection(noBin, array(), failedScan(0, {
         collected(u"VelmorServiceA", u"c:\\a\\bin\\a.exe", u"A", u"C:\\A")}))),
     "a failure that the tool's own read of Services did not meet: the registry changed between the DLL's read "
     "and the tool's"},
    {"DllFailedAnotherBuild", inspection(getAll, array(), failedScan(0, {}), otherBuild),
     "a failure that the tool's own read of Services did not meet: the DLL is another build, and fails where this "
     "tool's build does not"},
    {"DllFailedSameBuildStillRegistry", inspection(getAll, array(), failedScan(0, {})),
     "a failure that the tool's own read of Services did not meet: its reason is not known"},
};
// clang-format on

class InspectBecause : public testing::TestWithParam<BecauseCase> {};

TEST_P(InspectBecause, NamesTheReadThatFailed)
{
    const BecauseCase& c = GetParam();
    const Because shown = because(c.inspection);
    const std::string expected = c.expected;
    EXPECT_EQ(0u, shown.tableLine.find("Java gets no array because of " + expected)) << shown.tableLine;
    EXPECT_EQ(0u, shown.json.find(expected)) << shown.json;
    // Neither report may explain a failure by a success status, which is what the rows with a scan
    // status of 0 could bring out. The second search needs systemMessage(0) to be non-empty, as an
    // empty text is found at 0 in any string.
    for (const std::string& text : {shown.tableLine, shown.json}) {
        EXPECT_EQ(std::string::npos, text.find("error 0")) << text;
        EXPECT_EQ(std::string::npos, text.find(systemMessage(0))) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, InspectBecause, testing::ValuesIn(becauseCases),
                         [](const testing::TestParamInfo<BecauseCase>& c) { return c.param.label; });

TEST(InspectReport, AnArrayHasNoBecauseLine)
{
    const Inspection i = inspection(array(), array(), failedScan(0, {}));
    const Because shown = because(i);
    EXPECT_EQ("(none)", shown.json);
    // The whole table is searched, not just its last line, so a reason printed further up would
    // fail too.
    EXPECT_EQ(std::string::npos, tableReport(i).find("because of")) << tableReport(i);
}

struct BuildCase {
    const char* label;
    Inspection inspection;
    const char* firstLine; // the start of the first line; "" for none
    // False also when the DLL's version has no commit at all, as in the row with plain "1.0.0": a
    // build that cannot be matched counts as another one.
    bool sameCommit;
    bool answersAgree;
    // When the builds differ and the registry changed as well, the expected cause is
    // registryChanged, while the first line mentions both. "unexplained" is left for the same
    // build on a registry that held still.
    const char* cause; // answersDifferBecause, or null when absent
};

void PrintTo(const BuildCase& c, std::ostream* out)
{
    *out << c.label;
}

const ScanFindings empty{};
const JavaResult oneService = array({u"A", u"C:\\A"});

// clang-format off
const BuildCase buildCases[] = {
    {"SameBuildAgreeing", inspection(oneService, oneService, empty), "", true, true, nullptr},
    {"AnotherBuildAgreeing", inspection(oneService, oneService, empty, otherBuild),
     "The DLL is another build (version 1.0.0+2222222) than this tool (version 1.0.0+1111111): their answers agree.",
     false, true, nullptr},
    {"NoCommitRecordedAgreeing", inspection(oneService, oneService, empty, "1.0.0"),
     "The DLL is another build (version 1.0.0, no commit recorded) than this tool (version 1.0.0+1111111): their "
     "answers agree.", false, true, nullptr},
    {"AnotherBuildDiffering", inspection(oneService, array(), empty, otherBuild),
     "The DLL is another build (version 1.0.0+2222222) than this tool (version 1.0.0+1111111): their answers differ, "
     "and the \"Why\" part describes the tool's build.", false, false, "anotherBuild"},
    {"AnotherBuildDifferingRegistryChanged", changedRegistry(inspection(oneService, array(), empty, otherBuild)),
     "The DLL is another build (version 1.0.0+2222222) than this tool (version 1.0.0+1111111): their answers differ, "
     "and the \"Why\" part describes the tool's build; also, the registry changed while the tool read it, 5 times",
     false, false, "registryChanged"},
    {"SameBuildRegistryChanged", changedRegistry(inspection(oneService, array(), empty)),
     "The DLL answers otherwise than the library built into this tool, both version 1.0.0+1111111, because the "
     "registry changed while the tool read it, 5 times", true, false, "registryChanged"},
    {"SameBuildStillRegistry", inspection(oneService, array(), empty),
     "The DLL answers otherwise than the library built into this tool, though both are version 1.0.0+1111111 and the "
     "registry held still", true, false, "unexplained"},
    // The same answer, whatever its message says, is no difference.
    {"SameExceptionAnotherMessage", inspection(getAll, noBin, empty),
     "The DLL answers otherwise than the library built into this tool, though both", true, false, "unexplained"},
};
// clang-format on

class InspectBuilds : public testing::TestWithParam<BuildCase> {};

// The first line tells another build by its version whether or not the
// answers agree, and says why they differ, alike in the table and JSON.
TEST_P(InspectBuilds, TheFirstLineSaysWhichBuildAndWhyAnswersDiffer)
{
    const BuildCase& c = GetParam();
    const std::string table = tableReport(c.inspection);
    const JsonValue json = parsed(jsonReport(c.inspection));
    const std::string expected = c.firstLine;
    const JsonValue* warning = json.member(u"warning");
    // An empty text is found at the start of any string, so rows without a warning need a check of
    // their own: the table must open with its usual heading and the JSON must have no warning.
    if (expected.empty()) {
        EXPECT_EQ(0u, table.find("pluvenor-inspect: ")) << table;
        EXPECT_EQ(nullptr, warning);
    } else {
        EXPECT_EQ(0u, table.find(expected)) << table;
        ASSERT_NE(nullptr, warning);
        // The row gives just the start of the line; this compares the whole first line of the
        // table with the JSON warning, so the two cannot drift apart behind that start.
        EXPECT_EQ(table.substr(0, table.find('\n')), utf8Of(warning->string));
    }
    // Stops the test here if either member is absent, since the next two lines follow the pointers
    // without looking.
    ASSERT_TRUE(json.has(u"sameCommit") && json.has(u"answersAgree")) << jsonReport(c.inspection);
    EXPECT_EQ(c.sameCommit, json.member(u"sameCommit")->truth);
    EXPECT_EQ(c.answersAgree, json.member(u"answersAgree")->truth);
    const JsonValue* cause = json.member(u"answersDifferBecause");
    EXPECT_EQ(c.cause != nullptr, cause != nullptr);
    // If just one of the two is there, the line above has already failed; the guard keeps the
    // comparison from following a null pointer.
    if (c.cause && cause) {
        EXPECT_EQ(c.cause, utf8Of(cause->string));
    }
    EXPECT_EQ(c.inspection.reading.registryChanged, json.member(u"registryChanged")->truth);
}

INSTANTIATE_TEST_SUITE_P(EveryPair, InspectBuilds, testing::ValuesIn(buildCases),
                         [](const testing::TestParamInfo<BuildCase>& c) { return c.param.label; });

// A DLL that did not run has no answer to hold against the tool's build.
TEST(InspectReport, NoWarningWhenTheDllDidNotRun)
{
    for (const bool found : {true, false}) {
        Inspection i;
        i.dllPath = L"C:\\app\\pluvenor.dll";
        i.toolVersion = toolBuild;
        i.reading.java.kind = JavaResult::Kind::notLoaded;
        i.reading.java.fileFound = found;
        i.reading.java.message = "not a valid DLL";
        // The DLL that was found carries the other build's version, which would bring the warning
        // had it run, so the test shows that a file that failed to load is not compared at all.
        i.reading.java.version = found ? otherBuild : "";
        const std::string table = tableReport(i);
        EXPECT_EQ(0u, table.find("pluvenor-inspect: ")) << table;
        EXPECT_EQ(std::string::npos, table.find("another build")) << table;
        const JsonValue json = parsed(jsonReport(i));
        EXPECT_FALSE(json.has(u"warning"));
        // A file that is not there has no version to lack.
        EXPECT_EQ(!found, table.find(", which does not exist\n") != std::string::npos) << table;
        EXPECT_EQ(std::string::npos, table.find("version no version resource")) << table;
        EXPECT_EQ(found, json.member(u"dll")->member(u"found")->truth);
    }
}

TEST(InspectReport, TheWalksLineOnlyWhenTheWalkRanAgain)
{
    for (const int walks : {1, 3}) {
        const std::string table = tableReport(inspection(array(), array(), failedScan(0, {}, walks)));
        // One comparison covers both ways: with 3 walks the line must be there, with 1 it must
        // not.
        EXPECT_EQ(walks > 1, table.find("the walk ran " + std::to_string(walks) + " times") != std::string::npos)
            << table;
    }
}

// A key without ImagePath has no SID nor home, which an empty one would
// claim; its unnamed default value is no empty text either.
TEST(InspectReport, WhatAKeyWithoutImagePathHasIsShownAsSuch)
{
    SubkeyFinding missing = finding(u"VelmorServiceNoPath", SubkeyDecision::imagePathMissing, ERROR_FILE_NOT_FOUND);
    // The registry gives a key's default value the empty name. The table must put words in its
    // place, while the JSON, checked further down, keeps the empty string.
    missing.valueNames = {u"", u"Start"};
    SubkeyFinding emptySid = collected(u"VelmorService", u"\\bin\\x.exe", u"", u"");
    const Inspection i = inspection(array({u"", u""}), array({u"", u""}), failedScan(0, {missing, emptySid}));
    const std::string table = tableReport(i);
    EXPECT_NE(std::string::npos, table.find("its values: \xE2\x9F\xA8the unnamed default value\xE2\x9F\xA9, Start\n"))
        << table;
    const JsonValue json = parsed(jsonReport(i));
    const JsonValue& rows = *json.member(u"subkeys");
    // Has to stop the test on a wrong count, because the lines below index both rows.
    ASSERT_EQ(2u, rows.items.size());
    EXPECT_EQ(JsonValue::Kind::null, rows.items[0].member(u"sid")->kind);
    EXPECT_EQ(JsonValue::Kind::null, rows.items[0].member(u"home")->kind);
    EXPECT_EQ(u"", rows.items[0].member(u"valueNames")->items[0].string);
    EXPECT_EQ(JsonValue::Kind::string, rows.items[1].member(u"sid")->kind);
    EXPECT_EQ(u"", rows.items[1].member(u"home")->string);
}

struct AccountCase {
    const char* label;
    ScanFindings scan;
    JavaResult answer;
    // An array needs a scan with status 0 and no key lacking \BIN\; getAll needs a failed scan;
    // noBin needs a scan with status 0 that did meet such a key. So noBin beside a failed scan is
    // false even though the key is in the list.
    bool accounts;
};

void PrintTo(const AccountCase& c, std::ostream* out)
{
    *out << c.label;
}

// An error of the Java machine, not the library's exception. Its row expects true beside a failed
// scan, so such an answer is not taken as a sign that the registry changed.
JavaResult vmError()
{
    JavaResult result;
    result.kind = JavaResult::Kind::vmError;
    result.exceptionClass = "java/lang/OutOfMemoryError";
    return result;
}

// clang-format off
const AccountCase accountCases[] = {
    {"ArrayBesideAScanThatSucceeded", failedScan(0, {collected(u"VelmorServiceA", u"c:\\a\\bin\\a.exe", u"A", u"C:\\A")}),
     oneService, true},
    {"ArrayBesideAFailedScan", failedScan(ERROR_INVALID_HANDLE, {
         finding(u"VelmorServiceB", SubkeyDecision::readFailed, ERROR_INVALID_HANDLE)}), oneService, false},
    {"ArrayBesideAServicesKeyThatCannotBeRead", failedScan(ERROR_ACCESS_DENIED, {}), array(), false},
    {"ArrayBesideAKeyWithoutBin", failedScan(0, {collected(u"VelmorServiceS", u"c:\\s.exe", u"S", nullptr)}),
     array(), false},
    {"FailureBesideAFailedScan", failedScan(ERROR_INVALID_HANDLE, {}), getAll, true},
    {"FailureBesideAScanThatSucceeded", failedScan(0, {}), getAll, false},
    {"NoBinBesideItsKey", failedScan(0, {collected(u"VelmorServiceS", u"c:\\s.exe", u"S", nullptr)}), noBin, true},
    {"NoBinBesideNoSuchKey", failedScan(0, {collected(u"VelmorServiceA", u"c:\\a\\bin\\a.exe", u"A", u"C:\\A")}),
     noBin, false},
    {"NoBinBesideAFailedScan", failedScan(ERROR_INVALID_HANDLE, {
         collected(u"VelmorServiceS", u"c:\\s.exe", u"S", nullptr)}), noBin, false},
    {"VmErrorIsNoAnswerOfTheScan", failedScan(ERROR_INVALID_HANDLE, {}), vmError(), true},
};
// clang-format on

class InspectAccounts : public testing::TestWithParam<AccountCase> {};

// Whether a scan tells the same story as an answer: only then are the tool's
// readings taken as one state of the registry.
TEST_P(InspectAccounts, AScanAccountsOnlyForTheAnswerItExplains)
{
    const AccountCase& c = GetParam();
    EXPECT_EQ(c.accounts, scanAccountsFor(c.scan, c.answer));
}

INSTANTIATE_TEST_SUITE_P(EveryPair, InspectAccounts, testing::ValuesIn(accountCases),
                         [](const testing::TestParamInfo<AccountCase>& c) { return c.param.label; });

struct ProgramPathCase {
    const char* label;
    const char16_t* imagePath;
    const char16_t* home;
    // In "c:\x.exed\bin\svc.exe" the first ".exe" is followed by a letter, so the program's path
    // runs on to the end and holds the \bin\: false. In "c:\prog\svc.exe -conf d:\data\bin\x" a
    // space ends it at svc.exe, ahead of the \bin\: true.
    bool inArguments; // the \BIN\ lies after the program's path
};

void PrintTo(const ProgramPathCase& c, std::ostream* out)
{
    *out << c.label;
}

// Where Windows ends the program's path: at the closing quote, or at the
// first ".exe" that a space or the end follows, whatever its case.
// clang-format off
const ProgramPathCase programPathCases[] = {
    {"ExeInsideAFolderName", u"c:\\x.exed\\bin\\svc.exe", u"C:\\X.EXED", false},
    {"ExeAsAFolderName", u"c:\\x.exe\\bin\\svc.exe", u"C:\\X.EXE", false},
    {"ExeThenASpace", u"c:\\prog\\svc.exe -conf d:\\data\\bin\\x", u"C:\\PROG\\SVC.EXE -CONF D:\\DATA", true},
    {"ExeInUpperCaseThenASpace", u"c:\\prog\\SVC.EXE d:\\bin\\x", u"C:\\PROG\\SVC.EXE D:", true},
    {"ExeAtTheEnd", u"c:\\prog files\\v\\bin\\svc.exe", u"C:\\PROG FILES\\V", false},
    {"QuotedThenBin", u"\"c:\\a\\x.exe\"\\BIN\\y", u"\"C:\\A\\X.EXE\"", true},
    {"NoExeAtAll", u"c:\\v\\bin\\svc", u"C:\\V", false},
};
// clang-format on

class InspectProgramPath : public testing::TestWithParam<ProgramPathCase> {};

TEST_P(InspectProgramPath, ABinInTheArgumentsIsFlaggedAndOnlyThere)
{
    const ProgramPathCase& c = GetParam();
    // The home comes from the row and goes into both answers and the finding alike, so the answers
    // agree and the test is about the flag, not about how a home is worked out.
    const Inspection i = inspection(array({u"S", c.home}), array({u"S", c.home}),
                                    failedScan(0, {collected(u"VelmorServiceS", c.imagePath, u"S", c.home)}));
    const std::string table = tableReport(i);
    EXPECT_EQ(c.inArguments, table.find("lies after the program's path") != std::string::npos) << table;
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, InspectProgramPath, testing::ValuesIn(programPathCases),
                         [](const testing::TestParamInfo<ProgramPathCase>& c) { return c.param.label; });

} // namespace
