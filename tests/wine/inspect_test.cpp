// pluvenor-inspect run on a registry that holds one Velmor service for each
// reason it knows, its --json output checked decision by decision, and its
// "what Java gets" held against what this test host gets from the DLL.

#include "checking_jni_env.h"
#include "loaded_library.h"
#include "native_entry.h"
#include "services_fixture.h"
#include "utf16_text.h"

#include "character_classes.h"
#include "inspect_text.h"
#include "strict_json.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The json member is filled when the arguments contain --json, and otherwise keeps its default
// value.
struct ToolRun {
    DWORD exitCode = 0;
    std::string output;
    JsonValue json; // --json: the output, read strictly
};

// With a bound, a run that has not ended within it is ended and fails (its
// output must then fit the pipe's buffer).
ToolRun runInspect(const std::wstring& arguments, DWORD boundMs = INFINITE)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + besideThisProgram(L"pluvenor-inspect.exe") + L"\" " + arguments;
    ToolRun run;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) ==
        FALSE) {
        ADD_FAILURE() << "cannot start pluvenor-inspect.exe: " << GetLastError();
        return run;
    }
    CloseHandle(writeEnd);
    if (boundMs != INFINITE && WaitForSingleObject(process.hProcess, boundMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "pluvenor-inspect " << utf8(arguments) << " did not end within " << boundMs / 1000 << " s";
        TerminateProcess(process.hProcess, 99);
    }
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) != FALSE && read > 0) {
        run.output.append(buffer, read);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    if (arguments.find(L"--json") != std::wstring::npos) {
        std::string error;
        run.json = StrictJsonReader(run.output).read(error);
        EXPECT_EQ("", error) << "not strict JSON: " << run.output;
    }
    return run;
}

std::string utf8Of(const std::u16string& text)
{
    return utf8(std::wstring(text.begin(), text.end()));
}

// The --json member for the named subkey; an empty object when none.
const JsonValue& subkeyObject(const ToolRun& run, const std::u16string& name)
{
    // Static, because the function returns a reference and a local object would be gone by then.
    // References to found subkeys point into the run, which must outlive them.
    static const JsonValue none;
    if (const JsonValue* subkeys = run.json.member(u"subkeys")) {
        for (const JsonValue& subkey : subkeys->items) {
            const JsonValue* n = subkey.member(u"name");
            if (n && n->kind == JsonValue::Kind::string && n->string == name) {
                return subkey;
            }
        }
    }
    ADD_FAILURE() << "no subkey " << utf8Of(name) << " in " << run.output;
    return none;
}

// The line of the --json output that describes the named subkey.
std::string subkeyLine(const std::string& json, const std::string& name)
{
    std::istringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
        // Relies on the tool writing each subkey on one line with its name first. The quote and
        // comma after the name rule out longer names with the same beginning. The name must be
        // given as JSON spells it, with its escapes.
        if (line.find("{\"name\": \"" + name + "\",") != std::string::npos) {
            return line;
        }
    }
    // Returned instead of an empty string so that the failure message shows which name was looked
    // for.
    return "(no line for " + name + ")";
}

std::string jsonStrings(const std::vector<std::string>& strings)
{
    std::string out = "\"strings\": [";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::string escaped;
        for (const char c : strings[i]) {
            // Escapes the backslash and the quote, which is enough for text without control
            // characters. A SID Good with home C:\GOOD gives "strings": ["Good", "C:\\GOOD"].
            escaped += c == '\\' || c == '"' ? std::string{'\\', c} : std::string{c};
        }
        out += (i != 0 ? ", \"" : "\"") + escaped + "\"";
    }
    return out + "]";
}

TEST(Inspect, ExplainsEveryDecisionAndShowsWhatJavaGets)
{
    using namespace std::string_literals;
    // 13 + 120 = 133 characters, and the tool must still collect it.
    const std::string longName = "VelmorService" + std::string(120, 'L');
    ServicesFixture registry;
    registry.addService("VelmorServiceGood", "c:\\good\\bin\\g.exe");
    registry.addService("VelmorQMXServiceQueue", "e:\\queue\\bin\\q.exe");
    registry.addService("VelmorServiceBinary", REG_BINARY, "c:\\binary\\bin\\b.exe");
    // The percent signs are part of the test: the value must be reported with %SystemRoot% in it,
    // not with the folder it stands for.
    registry.addService("VelmorServiceExpand", REG_EXPAND_SZ, "%SystemRoot%\\bin\\x.exe\0"s);
    registry.addService("velmorserviceLower", "c:\\lower\\bin\\l.exe");
    registry.addService("VelmorOther", "c:\\other\\bin\\o.exe");
    registry.addService(longName, "c:\\long\\bin\\l.exe");
    registry.addKey("VelmorServiceNoPath");
    registry.addService("VelmorServiceLongPath", "c:\\" + std::string(300, 'p') + "\\bin\\x.exe");
    // 40000 characters of folder name are refused as too long, while the 300 of the key above are
    // still collected.
    registry.addService("VelmorServiceTooLong", "c:\\" + std::string(40000, 't') + "\\bin\\x.exe");
    // The s suffix carries the NUL and the X after it into the key's name. The tool must show
    // both, where a C string would end at Hidden.
    registry.addServiceWithNulInName("VelmorServiceHidden\0X"s, "c:\\hidden\\bin\\h.exe");

    // What the tool says Java gets is what a JVM-like host gets.
    CheckingJniEnv jni;
    // This process calls the DLL itself, and the tool runs as a process of its own. Both read the
    // same registry, so the arrays must match string for string.
    jobjectArray array = locateSidHomeEntry()(jni.env(), nullptr);
    ASSERT_NE(nullptr, array);
    const ToolRun good = runInspect(L"--json");
    EXPECT_EQ(0u, good.exitCode) << good.output;
    EXPECT_NE(std::string::npos, good.output.find(jsonStrings(CheckingJniEnv::strings(array)))) << good.output;
    EXPECT_NE(std::string::npos, subkeyLine(good.output, "VelmorServiceGood").find("\"decision\": \"collected\""));
    EXPECT_EQ(std::string::npos, good.output.find("failedBecause")) << good.output;

    registry.addService("VelmorServiceNoBin", "c:\\nobin\\x.exe");
    // A fresh environment, so the pending exception can come from this call alone.
    CheckingJniEnv failing;
    EXPECT_EQ(nullptr, locateSidHomeEntry()(failing.env(), nullptr));
    ASSERT_NE(nullptr, failing.pendingException());
    const ToolRun run = runInspect(L"--json");
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\"kind\": \"exception\", \"class\": "
                                                 "\"velmor.drevis.xub.xubl.XublNativeException\", \"message\": \"" +
                                                 failing.pendingException()->message + "\""))
        << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find(R"("failedBecause": "VelmorServiceNoBin: c:\\nobin\\x.exe holds no \\BIN\\: )"))
        << run.output;

    // The other services keep this wording although the call as a whole now raises: a row judges
    // its own key.
    const std::string wouldBeReported = "\"decision\": \"collected\", \"reason\": \"would be reported, ";
    const std::pair<std::string, std::string> decisions[] = {
        {"VelmorServiceGood",
         R"("decision": "collected", "reason": "would be reported, VelmorService: SID Good, home C:\\GOOD")"},
        {"VelmorQMXServiceQueue", wouldBeReported},
        {"VelmorServiceBinary", R"("imagePath": "c:\\binary\\bin\\b.exe", "valueBytes": "63 3a 5c 62)"},
        {"VelmorServiceExpand", "%...% stays unexpanded"},
        {"velmorserviceLower", "\"decision\": \"prefixCase\", \"reason\": \"not reported: "},
        {"VelmorOther", "\"decision\": \"notMatched\", \"reason\": \"not reported: "},
        {longName, wouldBeReported},
        {"VelmorServiceNoPath",
         "\"decision\": \"imagePathMissing\", \"reason\": \"not reported: the key has no "
         "ImagePath value; it has no values\", \"group\": \"VelmorService\", \"status\": 2, \"statusText\": \"File "
         "not found.\", \"valueNames\": [], \"sid\""},
        {"VelmorServiceLongPath", wouldBeReported},
        {"VelmorServiceTooLong", "\"decision\": \"imagePathTooLong\""},
        {"VelmorServiceHidden\\u0000X", "\"decision\": \"nameHasNul\""},
        {"VelmorServiceNoBin", "\"decision\": \"noBin\""},
    };
    for (const auto& [name, expected] : decisions) {
        EXPECT_NE(std::string::npos, subkeyLine(run.output, name).find(expected))
            << name << ": " << subkeyLine(run.output, name);
    }
    // No SID nor home where there is no ImagePath to take them from, and the
    // bytes of a value only where it is not text.
    const JsonValue& noPath = subkeyObject(run, u"VelmorServiceNoPath");
    // The member must be there and be null. Leaving it out, or writing an empty string, would say
    // something else to a reader of the JSON.
    EXPECT_TRUE(noPath.has(u"sid") && noPath.member(u"sid")->kind == JsonValue::Kind::null) << run.output;
    EXPECT_TRUE(noPath.has(u"home") && noPath.member(u"home")->kind == JsonValue::Kind::null) << run.output;
    for (const char16_t* text : {u"VelmorServiceGood", u"VelmorServiceExpand", u"VelmorServiceNoBin"}) {
        EXPECT_FALSE(subkeyObject(run, text).has(u"valueBytes")) << utf8Of(text) << ": " << run.output;
    }
    EXPECT_TRUE(subkeyObject(run, u"VelmorServiceBinary").has(u"valueBytes")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\"ansiCodePage\": " + std::to_string(GetACP())));
    EXPECT_NE(std::string::npos, run.output.find("\"processBits\": " + std::to_string(sizeof(void*) * 8)));
    // The commit after the plus sign changes with the build, so the check stops at the sign.
    EXPECT_NE(std::string::npos, run.output.find("\"version\": \"" PLUVENOR_VERSION "+"));

    const ToolRun table = runInspect(L"");
    EXPECT_NE(std::string::npos,
              table.output.find("\nJava gets no array because of VelmorServiceNoBin: c:\\nobin\\x.exe holds no "
                                "\\BIN\\: the call raises PluvenorUnexpectedImagePathException\n"))
        << table.output;
    EXPECT_NE(std::string::npos, table.output.find("  velmor.drevis.xub.xubl.XublNativeException: "
                                                   "PluvenorUnexpectedImagePathException\n"))
        << table.output;
}

// A service made through the wide functions, with a name and ImagePath that
// need not fit any code page; removed when the object ends.
class WideService {
  public:
    WideService(const std::string& nameUtf8, const std::string& imagePathUtf8)
        : WideService(utf16FromUtf8(nameUtf8), utf16FromUtf8(imagePathUtf8))
    {
    }
    // The name goes to the registry as a C string below its parent's path, so it must hold neither
    // a NUL, which would end it, nor a backslash, which would make a key within a key. Another
    // valueName gives a key that has some value but no ImagePath.
    WideService(const std::u16string& name, const std::u16string& imagePath, const wchar_t* valueName = L"ImagePath")
        : path_(L"SYSTEM\\CurrentControlSet\\Services\\" + std::wstring(name.begin(), name.end()))
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        const std::wstring value(imagePath.begin(), imagePath.end());
        const auto units = static_cast<DWORD>(value.size());
        // The registry counts bytes and wants the terminator among them: the 15 characters of
        // c:\jp\bin\x.exe take (15 + 1) * 2 = 32.
        const DWORD bytes = (units + 1) * static_cast<DWORD>(sizeof(wchar_t));
        RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
        RegCloseKey(key);
    }
    // Deleting a key takes its values along but fails when it has subkeys, and this class makes
    // none. The result is ignored, so a key that is already gone does no harm.
    ~WideService() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, path_.c_str()); }
    // A copy would delete the same key a second time, and perhaps while the other object still
    // counts on it.
    WideService(const WideService&) = delete;
    WideService& operator=(const WideService&) = delete;

  private:
    std::wstring path_;
};

// The table row of the named subkey in the tool's table output.
std::string tableRow(const std::string& table, const std::string& name)
{
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        // Two spaces of indent, the name, then a space. That last space keeps VelmorService from
        // matching the row of VelmorService1000.
        if (line.rfind("  " + name + " ", 0) == 0) {
            return line;
        }
    }
    return "(no row for " + name + ")";
}

struct OwnTextCase {
    const char* label;
    // The case runs where the process has this ANSI code page and is skipped elsewhere.
    unsigned codePage;
    const char* name;      // UTF-8
    const char* imagePath; // UTF-8
    const char* jsonText;  // expected in the subkey's --json line
    const char* tableText; // expected in its table row
};

void PrintTo(const OwnTextCase& c, std::ostream* out)
{
    *out << c.label;
}

// The tool shows what the library sees: each key's own text.
// clang-format off
const OwnTextCase singleByteTexts[] = {
    {"JapaneseNameOn1252", 1252, u8"VelmorService\u30c6\u30b9\u30c8", "c:\\jp\\bin\\x.exe",
     u8"\"sid\": \"\u30c6\u30b9\u30c8\", \"home\": \"C:\\\\JP\"",
     u8"VelmorService: SID \u30c6\u30b9\u30c8, home C:\\JP"},
    {"PolishPathOn1252", 1252, "VelmorServicePl", u8"c:\\users\\\u0142ukasz\\bin\\x.exe",
     u8"\"home\": \"C:\\\\USERS\\\\\u0142UKASZ\"", u8"home C:\\USERS\\\u0142UKASZ"},
};

// Code page 932 has no accented e, so the first name cannot be written in it at all. The second
// takes two bytes for each Japanese character, which makes it longer than 127 bytes. Both must
// come out whole.
const OwnTextCase twoByteTexts[] = {
    {"Cp932AccentedName", 932, u8"VelmorServiceCaf\u00e9", "c:\\caf\u00e9\\bin\\x.exe",
     u8"\"sid\": \"Caf\u00e9\", \"home\": \"C:\\\\CAF\u00e9\"", u8"SID Caf\u00e9, home C:\\CAF\u00e9"},
    {"Cp932NameOf73Characters", 932,
     u8"VelmorService\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6"
     u8"\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6"
     u8"\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6"
     u8"\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6\u30c6",
     "c:\\long\\bin\\x.exe", "\"decision\": \"collected\"", "home C:\\LONG"},
};
// clang-format on

class InspectOwnText : public testing::TestWithParam<OwnTextCase> {};

TEST_P(InspectOwnText, ShowsTheKeysOwnText)
{
    const OwnTextCase& c = GetParam();
    // The code page belongs to the process and a test cannot change it, so covering all cases
    // takes runs under more than one code page.
    if (GetACP() != c.codePage) {
        GTEST_SKIP() << "the process's ANSI code page is " << GetACP();
    }
    const WideService service(c.name, c.imagePath);
    const ToolRun json = runInspect(L"--json");
    EXPECT_NE(std::string::npos, subkeyLine(json.output, c.name).find(c.jsonText)) << json.output;
    const ToolRun table = runInspect(L"");
    EXPECT_NE(std::string::npos, tableRow(table.output, c.name).find(c.tableText)) << table.output;
}

INSTANTIATE_TEST_SUITE_P(SingleByteCodePage, InspectOwnText, testing::ValuesIn(singleByteTexts),
                         [](const testing::TestParamInfo<OwnTextCase>& c) { return c.param.label; });
INSTANTIATE_TEST_SUITE_P(TwoByteCodePages, InspectOwnText, testing::ValuesIn(twoByteTexts),
                         [](const testing::TestParamInfo<OwnTextCase>& c) { return c.param.label; });

// Columns line up by what a console draws, counted here by East Asian Width
// by hand: a Japanese or fullwidth character takes two.
TEST(Inspect, JapaneseRowsLineUpByDisplayWidth)
{
    // The longest name sets the column: 73 characters, wider than 30.
    const std::string longest = "VelmorService" + std::string(60, 'L');
    const WideService japanese(u8"VelmorService\u30c6\u30b9\u30c8", "c:\\jp\\bin\\x.exe");
    const WideService fullwidth(u8"VelmorQMXService\uff21", "c:\\fw\\bin\\x.exe");
    const WideService plain("VelmorServicePlain", "c:\\plain\\bin\\x.exe");
    const WideService longName(longest, "c:\\long\\bin\\x.exe");
    const ToolRun table = runInspect(L"");
    // Widths are in console columns. The first row has 13 for the prefix, 3 * 2 for the Japanese
    // characters and 38 for the note on mixed scripts with its leading space.
    const std::pair<std::string, std::size_t> names[] = {
        {u8"VelmorService\u30c6\u30b9\u30c8 \u27e8mixed scripts: Latin 13, Katakana 3\u27e9", 13 + 6 + 38},
        {u8"VelmorQMXService\uff21", 16 + 2},
        {"VelmorServicePlain", 18},
        {longest, 73},
    };
    for (const auto& [name, width] : names) {
        const std::string row = tableRow(table.output, name);
        // Positions in the row are bytes, not columns, so this skips the name by its byte length
        // and finds where the padding ends.
        const std::size_t decision = row.find_first_not_of(' ', 2 + name.size());
        ASSERT_NE(std::string::npos, decision) << table.output;
        // The difference in brackets is the number of padding spaces. VelmorServicePlain is 18
        // wide, so it needs 56 of them: 2 + 18 + 56 = 76.
        EXPECT_EQ(2 + longest.size() + 1, 2 + width + (decision - 2 - name.size())) << name << table.output;
    }
}

// Columns a console gives the text, by this test's own table of the
// characters its names use (East Asian Width W and F take two), apart from
// the tool's Unicode data; 0 for a character the table lacks.
std::size_t columnsOf(const std::string& utf8Text)
{
    std::size_t columns = 0;
    // Goes by UTF-16 units, so a character outside the Basic Multilingual Plane would arrive as
    // two surrogates and be reported as having no width.
    for (const char16_t unit : utf16FromUtf8(utf8Text)) {
        if (unit >= 0x20 && unit < 0x7F) {
            columns += 1;
        } else if (unit == 0x30C6 || unit == 0x30B9 || unit == 0x30C8 || unit == 0xFF21 || unit == 0x4E00) {
            columns += 2;
        } else if (unit == 0x27E8 || unit == 0x27E9) {
            columns += 1; // East Asian Width Na
        } else {
            // A character missing from this table is a failure, not a guess, so whoever adds a
            // name has to look up its width first.
            ADD_FAILURE() << "no width for U+" << std::hex << static_cast<unsigned>(unit);
        }
    }
    return columns;
}

// Columns line up by what a console draws: a Japanese character takes two,
// also where the widest name is Japanese and sets the column.
TEST(Inspect, RowsLineUpByDisplayWidth)
{
    // Its 40 ideographs take 80 columns. With the prefix and the note on mixed scripts it becomes
    // the widest name of the test.
    std::string wideLongest = "VelmorService";
    for (int i = 0; i < 40; ++i) {
        wideLongest += u8"\u4e00";
    }
    // Each name as the row shows it: one that mixes scripts says so.
    const std::pair<std::string, std::string> names[] = {
        {u8"VelmorService\u30c6\u30b9\u30c8", u8" \u27e8mixed scripts: Latin 13, Katakana 3\u27e9"},
        {u8"VelmorQMXService\uff21", ""},
        {"VelmorServicePlain", ""},
        {"VelmorService" + std::string(60, 'L'), ""},
        {wideLongest, u8" \u27e8mixed scripts: Latin 13, Han 40\u27e9"},
    };
    // WideService cannot be copied, hence the pointers. The vector keeps the keys in the registry
    // until the test ends, so they are all there when the tool runs.
    std::vector<std::unique_ptr<WideService>> services;
    // The name column is taken to be at least 30 wide, however short the names are.
    std::size_t widest = 30;
    for (const auto& [name, marked] : names) {
        services.push_back(std::make_unique<WideService>(name, "c:\\w\\bin\\x.exe"));
        widest = std::max(widest, columnsOf(name + marked));
    }
    // 13 for the prefix, 40 * 2 for the ideographs and 34 for the note make 127. This checks
    // columnsOf() itself before the rows are measured with it.
    ASSERT_EQ(13u + 80u + 34u, widest);
    const ToolRun table = runInspect(L"");
    for (const auto& [name, marked] : names) {
        const std::string row = tableRow(table.output, name + marked);
        // The search starts at the name's byte length, so the word is looked for in what follows
        // the name.
        const std::size_t decision = row.find("collected", name.size() + marked.size());
        ASSERT_NE(std::string::npos, decision) << table.output;
        // All that stands before the decision is measured in columns, padding included: 2 + 127 +
        // 1 = 130 for every row, however many bytes it takes.
        EXPECT_EQ(2 + widest + 1, columnsOf(row.substr(0, decision))) << row;
    }
}

// Where a strict UTF-8 reader stops: a bad lead or trail byte, an overlong
// form, a surrogate, a code point past U+10FFFF, a cut sequence. Empty when
// the bytes are valid.
std::string utf8Error(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t point = 0;
        // A length of 0 marks an invalid sequence. It must be dealt with before the loop moves on,
        // since adding 0 would never end it.
        const std::size_t length = strictUtf8Sequence(bytes, i, point);
        if (length == 0) {
            return "invalid UTF-8 at byte " + std::to_string(i);
        }
        i += length;
    }
    return {};
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The sizes are compared first, because the subtraction would wrap round for a text shorter
    // than its end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether a line of the output starts with one text and ends with another.
bool hasLine(const std::string& output, const std::string& start, const std::string& end)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The start must be at position 0 of the line. Callers end it with a space, so that SID A
        // is not taken for SID AB.
        if (line.rfind(start, 0) == 0 && endsWith(line, end)) {
            return true;
        }
    }
    return false;
}

// A text can print in different ways depending on what stands before it, which is why the name,
// the SID and the home have expectations of their own. A leading space is an inner one in the name
// and prints as itself, but alone in the SID it prints as U+0020 in angle brackets.
struct TextCase {
    const char* label;
    std::u16string text;        // in the service VelmorService<text>, with ImagePath c:\<text>\bin\x.exe
    const char* shown;          // as the end of the name prints it
    const char* sid;            // as it prints alone, as the SID
    // The escaped spelling, since the raw line is searched for it. The parsed JSON is compared
    // with text itself.
    const char* json;           // as JSON holds it
    const char* home = nullptr; // as the end of the home prints it, when not as the name's
};

// clang-format off
const TextCase textCases[] = {
    {"Plain", u"PROD1", "PROD1", "PROD1", "PROD1"},
    // Differs from the one above only by a character that draws nothing.
    {"ZeroWidthSpace", u"\u200bPROD1", u8"\u27e8U+200B\u27e9PROD1", u8"\u27e8U+200B\u27e9PROD1", "\\u200bPROD1"},
    {"SymbolOutsideTheBmp", u"\U0001F600", u8"\U0001F600", u8"\U0001F600", u8"\U0001F600"},
    {"LetterOutsideTheBmp", u"\U0002000B", u8"\U0002000B", u8"\U0002000B", u8"\U0002000B"},
    {"RightToLeftOverride", u"A\u202eB", u8"A\u27e8U+202E\u27e9B", u8"A\u27e8U+202E\u27e9B", "A\\u202eB"},
    {"LineSeparator", u"A\u2028B", u8"A\u27e8U+2028\u27e9B", u8"A\u27e8U+2028\u27e9B", "A\\u2028B"},
    {"ParagraphSeparator", u"A\u2029B", u8"A\u27e8U+2029\u27e9B", u8"A\u27e8U+2029\u27e9B", "A\\u2029B"},
    {"TrailingNoBreakSpace", u"A\u00a0", u8"A\u27e8U+00A0\u27e9", u8"A\u27e8U+00A0\u27e9", "A\\u00a0"},
    {"IdeographicSpace", u"A\u3000B", u8"A\u27e8U+3000\u27e9B", u8"A\u27e8U+3000\u27e9B", "A\\u3000B"},
    {"TrailingSpace", u"A ", u8"A\u27e8U+0020\u27e9", u8"A\u27e8U+0020\u27e9", "A "},
    {"LeadingSpace", u" A", " A", u8"\u27e8U+0020\u27e9A", " A"},
    {"InnerSpace", u"A B", "A B", "A B", "A B"},
    {"Tab", u"A\tB", u8"A\u27e8U+0009\u27e9B", u8"A\u27e8U+0009\u27e9B", "A\\u0009B"},
    {"Control", u"A\u0001B", u8"A\u27e8U+0001\u27e9B", u8"A\u27e8U+0001\u27e9B", "A\\u0001B"},
    {"LastControl", u"A\u001fB", u8"A\u27e8U+001F\u27e9B", u8"A\u27e8U+001F\u27e9B", "A\\u001fB"},
    {"Escape", u"A\u001bB", u8"A\u27e8U+001B\u27e9B", u8"A\u27e8U+001B\u27e9B", "A\\u001bB"},
    {"Newline", u"A\nB", u8"A\u27e8U+000A\u27e9B", u8"A\u27e8U+000A\u27e9B", "A\\u000aB"},
    {"Delete", u"A\u007fB", u8"A\u27e8U+007F\u27e9B", u8"A\u27e8U+007F\u27e9B", "A\\u007fB"},
    {"NextLine", u"A\u0085B", u8"A\u27e8U+0085\u27e9B", u8"A\u27e8U+0085\u27e9B", "A\\u0085B"},
    {"Quotes", u"\"Q\"", "\"Q\"", "\"Q\"", "\\\"Q\\\""},
    {"PrivateUse", u"A\ue000", u8"A\u27e8U+E000\u27e9", u8"A\u27e8U+E000\u27e9", "A\\ue000"},
    {"Unassigned", u"A\u0378", u8"A\u27e8U+0378\u27e9", u8"A\u27e8U+0378\u27e9", "A\\u0378"},
    {"Noncharacter", u"A\ufffe", u8"A\u27e8U+FFFE\u27e9", u8"A\u27e8U+FFFE\u27e9", "A\\ufffe"},
    {"NoncharacterOutsideTheBmp", u"A\U0001FFFF", u8"A\u27e8U+1FFFF\u27e9", u8"A\u27e8U+1FFFF\u27e9",
     "A\\ud83f\\udfff"},
    {"LoneHighSurrogate", std::u16string{u'A', char16_t(0xD800), u'B'}, u8"A\u27e8U+D800\u27e9B",
     u8"A\u27e8U+D800\u27e9B", "A\\ud800B"},
    {"LoneLowSurrogate", std::u16string{u'A', char16_t(0xDC00)}, u8"A\u27e8U+DC00\u27e9", u8"A\u27e8U+DC00\u27e9",
     "A\\udc00"},
    {"TheNotationsOpeningMark", u"A\u27e8U+0042\u27e9", u8"A\u27e8U+27E8\u27e9U+0042\u27e9",
     u8"A\u27e8U+27E8\u27e9U+0042\u27e9", u8"A\u27e8U+0042\u27e9"},
    {"VariationSelector", u"A\ufe0f", u8"A\u27e8U+FE0F\u27e9", u8"A\u27e8U+FE0F\u27e9", "A\\ufe0f"},
    {"HangulFiller", u"A\u3164", u8"A\u27e8U+3164\u27e9", u8"A\u27e8U+3164\u27e9", "A\\u3164"},
    {"CombiningMark", u"X\u0301", u8"X\u0301", u8"X\u0301", u8"X\u0301"},
    // NFC would make it \u00c9.
    {"DecomposedLetter", u"E\u0301", u8"E\u27e8U+0301\u27e9", u8"E\u27e8U+0301\u27e9", "E\\u0301"},
    // Nothing before it in the SID to sit on, and the prefix's e in the name.
    {"LeadingCombiningMark", u"\u0334E", u8"\u27e8U+0334\u27e9E", u8"\u27e8U+0334\u27e9E", u8"\u0334E",
     u8"\u0334E"},
    // Single-script Cyrillic: the name mixes scripts, the SID does not.
    {"CyrillicLetters", u"\u0430\u0435", u8"\u0430\u0435", u8"\u0430\u0435", u8"\u0430\u0435"},
    {"BrailleBlank", u"A\u2800", u8"A\u27e8U+2800\u27e9", u8"A\u27e8U+2800\u27e9", "A\\u2800"},
};
// clang-format on

// Every row, "What Java gets" line and JSON member shows each key's text
// one way only: as itself where it draws as itself, by number where not.
TEST(Inspect, EveryTextPrintsOneWayInValidUtf8)
{
    // All the keys exist at once and the tool runs just twice, so a text that spoilt the output
    // would show in the checks of the others too.
    std::vector<std::unique_ptr<WideService>> services;
    for (const TextCase& c : textCases) {
        services.push_back(
            std::make_unique<WideService>(u"VelmorService" + c.text, u"c:\\" + c.text + u"\\bin\\x.exe"));
    }
    const ToolRun table = runInspect(L"");
    const ToolRun json = runInspect(L"--json");
    EXPECT_EQ(0u, table.exitCode) << table.output;
    // Lone surrogates among the names have no valid UTF-8 form. Written out unchanged, they would
    // make the whole output invalid.
    EXPECT_EQ("", utf8Error(table.output)) << table.output;
    EXPECT_EQ("", utf8Error(json.output)) << json.output;
    for (const TextCase& c : textCases) {
        const std::string home = std::string("C:\\") + (c.home != nullptr ? c.home : c.shown);
        const std::string row = tableRow(table.output, std::string("VelmorService") + c.shown);
        EXPECT_TRUE(endsWith(row, std::string("SID ") + c.sid + ", home " + home)) << c.label << ": " << row;
        // The same SID and home must appear again in the part that lists what Java gets, spelled
        // exactly as in the row.
        EXPECT_TRUE(hasLine(table.output, std::string("  SID ") + c.sid + " ", " home " + home))
            << c.label << ": " << table.output;
        const std::string line = subkeyLine(json.output, std::string("VelmorService") + c.json);
        EXPECT_NE(std::string::npos, line.find(std::string("\"sid\": \"") + c.json + "\"")) << c.label << ": " << line;
        EXPECT_NE(std::string::npos, line.find(std::string("\"imagePath\": \"c:\\\\") + c.json + "\\\\bin\\\\x.exe\""))
            << c.label << ": " << line;
        // This is the pair within the array of strings: the SID, then a home that starts with C:\,
        // whose backslash JSON doubles.
        EXPECT_NE(std::string::npos, json.output.find(std::string("\"") + c.json + "\", \"C:\\\\"))
            << c.label << ": " << json.output;
        // Read back strictly, the JSON holds the key's own UTF-16.
        const JsonValue& subkey = subkeyObject(json, u"VelmorService" + c.text);
        // Compared as UTF-16, because a conversion to UTF-8 could not tell a lone surrogate from
        // damage.
        EXPECT_TRUE(subkey.has(u"sid") && subkey.member(u"sid")->string == c.text) << c.label;
        EXPECT_TRUE(subkey.has(u"imagePath") &&
                    subkey.member(u"imagePath")->string == u"c:\\" + c.text + u"\\bin\\x.exe")
            << c.label;
    }
}

// Writes over a file left by an earlier run, and leaves the deleting to the caller. The name is
// fixed, so two runs at once would share the file.
std::wstring scratchFile(const std::wstring& name, const std::string& bytes)
{
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    // The temporary path ends with a backslash, so the name can follow directly.
    std::wstring path = std::wstring(directory) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

std::string dllBytes()
{
    HANDLE file = CreateFileW(besideThisProgram(L"pluvenor.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // Room for 1 MiB, read in one call. A larger DLL would come back cut off, and its copies would
    // no longer be the real one.
    std::string bytes(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

TEST(Inspect, AFileThatIsNoDllIsNotAValidDllNorOfTheWrongBitness)
{
    const std::string dll = dllBytes();
    // If the read had failed, the half below would be empty too and repeat the first case without
    // testing a truncated DLL.
    ASSERT_GT(dll.size(), 4096u);
    const std::pair<const wchar_t*, std::string> files[] = {
        {L"pluvenor-empty.dll", ""},
        {L"pluvenor-text.dll", "This is a text file, not a DLL.\r\n"},
        {L"pluvenor-truncated.dll", dll.substr(0, dll.size() / 2)},
    };
    // None of the three may be put down to bitness. The truncated one is the tempting case, as it
    // still begins the way the real DLL does.
    for (const auto& [name, bytes] : files) {
        const std::wstring path = scratchFile(name, bytes);
        const ToolRun run = runInspect(L"--dll \"" + path + L"\"");
        EXPECT_EQ(2u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("nothing: not a valid DLL: error ")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("bitness")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("Why: not shown.")) << run.output;
        DeleteFileW(path.c_str());
    }
    // A real DLL under a name without ".dll" is that DLL, not a missing one.
    const std::wstring bare = scratchFile(L"pluvenor-without-extension", dll);
    const ToolRun run = runInspect(L"--dll \"" + bare + L"\"");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    DeleteFileW(bare.c_str());
}

TEST(Inspect, APathOutsideTheCodePageFindsItsDll)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Outside code page 1252, and awkward in 932, where the first and last characters have 0x5C,
    // the backslash, as their second byte. The space makes the quotes around the path necessary.
    const std::wstring folder = std::wstring(temp) + L"\u30bd\u30d5\u30c8 \u8868";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring dll = folder + L"\\pluvenor.dll";
    ASSERT_TRUE(CopyFileW(besideThisProgram(L"pluvenor.dll").c_str(), dll.c_str(), FALSE));
    const ToolRun run = runInspect(L"--dll \"" + dll + L"\"");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("DLL: " + utf8(dll) + ", version ")) << run.output;
    // The file goes first, since RemoveDirectoryW removes empty directories only.
    DeleteFileW(dll.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(Inspect, ABadArgumentIsNamedWithAShortUsage)
{
    const ToolRun run = runInspect(L"--jsn");
    EXPECT_EQ(2u, run.exitCode);
    // Compares the whole output, so nothing may be printed besides the complaint and the usage.
    // The misspelt argument does not contain --json, so runInspect() does not try to read this as
    // JSON.
    EXPECT_EQ("pluvenor-inspect: unknown argument \"--jsn\"\n"
              "usage: pluvenor-inspect.exe [--dll PATH] [--json]\n"
              "       pluvenor-inspect.exe --help   explains every line it prints\n",
              run.output);
}

// The help's account of the text is of the data the table was generated from.
TEST(Inspect, HelpNamesTheUnicodeVersionOfItsCharacterTable)
{
    const ToolRun run = runInspect(L"--help");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    // The version comes from the same header as the character table, so the help must change
    // whenever the table is generated anew.
    EXPECT_NE(std::string::npos, run.output.find(std::string("Unicode ") + unicodeVersion + "'s.")) << run.output;
}

std::wstring systemDll(const wchar_t* name)
{
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    // The system directory comes without a trailing backslash, unlike the temporary path used
    // elsewhere.
    return std::wstring(directory, length) + L"\\" + name;
}

// Each way the tool cannot run names what is wrong, in the system's words
// with nothing left to fill in.
TEST(Inspect, EachToolErrorSaysWhatIsWrong)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring text = scratchFile(L"pluvenor-not-a-dll.dll", "text, not a DLL\r\n");
    // The expected texts are fragments found anywhere in the output, so those that contain a path
    // begin after it. The system's version.dll is a real DLL that loads but does not have the
    // function.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"--dll \"\"", "pluvenor-inspect: --dll needs a path\n"},
        {L"--dll", "pluvenor-inspect: --dll needs a path\n"},
        // Without its last backslash, which would quote the closing quote.
        {L"--dll \"" + std::wstring(temp).substr(0, std::wcslen(temp) - 1) + L"\"", " is a directory, not a DLL\n"},
        {L"--dll \"" + text + L"\"", "nothing: not a valid DLL: error "},
        {L"--dll \"" + systemDll(L"version.dll") + L"\"",
         " loaded, but has no export Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome\n"},
    };
    for (const auto& [arguments, expected] : cases) {
        const ToolRun run = runInspect(arguments);
        EXPECT_EQ(2u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(expected)) << utf8(arguments) << ": " << run.output;
        // Windows has messages with a place for the file's name, written %1. Printed without
        // filling it in, they would show the mark itself.
        EXPECT_EQ(std::string::npos, run.output.find("%1")) << run.output;
        // Opening a directory as a file is refused by the system as an access error, which would
        // hide the real mistake.
        EXPECT_EQ(std::string::npos, run.output.find("Access denied")) << run.output;
    }
    const ToolRun noExport = runInspect(L"--dll \"" + systemDll(L"version.dll") + L"\"");
    EXPECT_NE(std::string::npos, noExport.output.find("Why: not shown. The DLL loaded but has nothing to call"))
        << noExport.output;
    DeleteFileW(text.c_str());
}

// Among many services, the one that makes the call raise is named at the end,
// and every row gives a reason.
TEST(Inspect, ManyServicesWithOneThatRaisesNameTheCulprit)
{
    using namespace std::string_literals;
    ServicesFixture registry;
    for (int i = 0; i < 350; ++i) {
        // Names run from VelmorService1000 to VelmorService1349. The culprit added next, 1200x,
        // falls in the middle of them by name.
        registry.addService("VelmorService" + std::to_string(1000 + i), "c:\\v\\bin\\v.exe");
    }
    registry.addService("VelmorService1200x", "c:\\culprit\\x.exe");
    registry.addService("VelmorService", "\"c:\\bare\\bin\\x.exe\" -a");
    // The path starts with the marker, so nothing is left for the home. The row has to say that it
    // is empty, not just end.
    registry.addService("VelmorQMXServiceEmptyHome", "\\bin\\x.exe");
    // Two markers, and the home reaches to the last one: C:\A\BIN\B, not C:\A.
    registry.addService("VelmorQMXServiceTwice", "c:\\a\\bin\\b\\BIN\\x.exe");
    registry.addService("VelmorQMXServiceMulti", REG_MULTI_SZ, "c:\\m\\bin\\x.exe\0second\0\0"s);
    registry.addService("VelmorQMXServiceDword", REG_DWORD, "\x01\0\0\0"s);
    // What an escape looked like is text like any other.
    registry.addService("VelmorQMXServiceLiteral", "c:\\x01\\nobin\\svc.exe");
    const ToolRun table = runInspect(L"");
    EXPECT_EQ(1u, table.exitCode);
    EXPECT_NE(std::string::npos, table.output.find("\nJava gets no array because of VelmorService1200x: "
                                                   "c:\\culprit\\x.exe holds no \\BIN\\"))
        << table.output;
    // The decision is padded to 20 columns and followed by a space, so the longer expected texts
    // check the alignment as well. The bare VelmorService has an empty SID, and its home keeps the
    // opening quote of a path that is cut before the closing one.
    const std::pair<std::string, std::string> rows[] = {
        {"VelmorService1000", "collected            would be reported, VelmorService: SID 1000, home C:\\V"},
        {"VelmorService",
         u8"collected            would be reported, VelmorService: SID \u27e8empty\u27e9, home \"C:\\BARE"},
        {"VelmorQMXServiceEmptyHome", u8"SID EmptyHome, home \u27e8empty\u27e9"},
        {"VelmorQMXServiceTwice", "home C:\\A\\BIN\\B"},
        {"VelmorQMXServiceMulti", "(ImagePath of type REG_MULTI_SZ: its first string)"},
        {"VelmorQMXServiceLiteral", "noBin                c:\\x01\\nobin\\svc.exe holds no \\BIN\\: the call"},
        {"VelmorQMXServiceDword", u8"noBin                \u27e8U+0001\u27e9 holds no \\BIN\\: "
                                  "the call raises PluvenorUnexpectedImagePathException (ImagePath of type REG_DWORD"},
    };
    for (const auto& [name, expected] : rows) {
        EXPECT_NE(std::string::npos, tableRow(table.output, name).find(expected)) << tableRow(table.output, name);
    }
    std::istringstream lines(table.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  Velmor", 0) == 0) {
            EXPECT_GT(line.size(), line.find_last_of(' ', line.find_first_not_of(' ', 2 + 30 + 1 + 20) - 1) + 1)
                << "a row without a reason: " << line;
        }
    }
}

// What a row says of an unknown value type, of values beside a missing
// ImagePath, and of a home whose \BIN\ lies in the arguments.
TEST(Inspect, RowsNameTypesValuesAndWhereTheBinLies)
{
    ServicesFixture registry;
    registry.addServiceWithValueBytes("VelmorServiceOddType", 0x4242, "c:\\odd\\bin\\x.exe");
    // REG_QWORD, 11, is the last type with a name, so 12 is the first that has to be shown as a
    // number.
    registry.addServiceWithValueBytes("VelmorServiceFirstUnnamedType", 12, "c:\\t12\\bin\\x.exe");
    // The home is what precedes \BIN\, even when that is in the arguments. The row must then point
    // out that the program's own path ended earlier, at svc.exe.
    registry.addService("VelmorServiceArguments", "C:\\prog\\svc.exe -conf d:\\data\\bin\\x");
    registry.addService("VelmorServiceQuoted", "\"c:\\q\\svc.exe\" d:\\data\\bin\\x");
    registry.addService("VelmorServiceSpaces", "C:\\Program Files\\V\\bin\\svc.exe -a");
    registry.addService("VelmorServiceQuotedBin", "\"c:\\a\\x.exe\"\\BIN\\y");
    // An empty value name writes the key's default value. Like the next two keys, this one has a
    // value but no ImagePath.
    const WideService unnamedValue(u"VelmorServiceDefault", u"c:\\d\\bin\\x.exe", L"");
    const WideService trailingSpace(u"VelmorServiceTrailing", u"c:\\t\\bin\\x.exe", L"ImagePath ");
    // A zero width space draws nothing, so this name would look just like ImagePath if the row did
    // not print the character by number.
    const WideService invisible(u"VelmorServiceInvisible", u"c:\\i\\bin\\x.exe", L"Image\u200bPath");
    const ToolRun table = runInspect(L"");
    const ToolRun json = runInspect(L"--json");
    const std::pair<std::string, std::string> rows[] = {
        {"VelmorServiceOddType", "(ImagePath of type 0x4242, taken as its bytes decoded from code page"},
        {"VelmorServiceFirstUnnamedType", "(ImagePath of type 0xC, taken as its bytes decoded from code page"},
        {"VelmorServiceArguments", "home C:\\PROG\\SVC.EXE -CONF D:\\DATA (its \\BIN\\ lies after the program's path "
                                   "C:\\prog\\svc.exe, in the arguments)"},
        {"VelmorServiceQuoted", "home \"C:\\Q\\SVC.EXE\" D:\\DATA (its \\BIN\\ lies after the program's path "
                                "\"c:\\q\\svc.exe\", in the arguments)"},
        {"VelmorServiceSpaces", "home C:\\PROGRAM FILES\\V"},
        {"VelmorServiceQuotedBin",
         "home \"C:\\A\\X.EXE\" (its \\BIN\\ lies after the program's path \"c:\\a\\x.exe\", in "
         "the arguments)"},
        {"VelmorServiceDefault", u8"the key has no ImagePath value; its values: \u27e8the unnamed default value\u27e9"},
        {"VelmorServiceTrailing", u8"the key has no ImagePath value; its values: ImagePath\u27e8U+0020\u27e9"},
        {"VelmorServiceInvisible", u8"the key has no ImagePath value; its values: Image\u27e8U+200B\u27e9Path"},
    };
    for (const auto& [name, expected] : rows) {
        const std::string row = tableRow(table.output, name);
        EXPECT_NE(std::string::npos, row.find(expected)) << row;
    }
    // The remark must be missing here, which the expected text above, a fragment, cannot show.
    EXPECT_EQ(std::string::npos, tableRow(table.output, "VelmorServiceSpaces").find("lies after")) << table.output;
    EXPECT_NE(std::string::npos,
              subkeyLine(json.output, "VelmorServiceTrailing").find("\"valueNames\": [\"ImagePath \"]"))
        << json.output;
    EXPECT_NE(std::string::npos,
              subkeyLine(json.output, "VelmorServiceInvisible").find("\"valueNames\": [\"Image\\u200bPath\"]"))
        << json.output;
    EXPECT_NE(std::string::npos, subkeyLine(json.output, "VelmorServiceOddType").find("\"valueTypeName\": \"0x4242\""))
        << json.output;
}

// A key name longer than the scan reads (256 characters, which Windows
// refuses and Wine's native API makes) is shown by its name, read again.
TEST(Inspect, ANameTooLongForTheScanIsShownByName)
{
    // 13 + 243 = 256, one more than the 255 characters Windows allows in a key name.
    const std::string longName = "VelmorService" + std::string(256 - 13, 'L');
    ServicesFixture registry;
    // The name holds no NUL. This helper is used because the ordinary functions do not create a
    // key of this length.
    registry.addServiceWithNulInName(longName, "c:\\long\\bin\\x.exe");
    const ToolRun table = runInspect(L"");
    EXPECT_NE(std::string::npos, tableRow(table.output, longName).find("nameTooLong")) << table.output;
    const ToolRun json = runInspect(L"--json");
    EXPECT_NE(std::string::npos, subkeyLine(json.output, longName).find("\"decision\": \"nameTooLong\""))
        << json.output;
}

// A DLL whose export returns null and raises nothing is named for that.
TEST(Inspect, ADllReturningNullWithoutAnExceptionIsNamedSo)
{
    const ToolRun run = runInspect(L"--dll \"" + besideThisProgram(L"pluvenor_trivial.dll") + L"\"");
    EXPECT_EQ(2u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\n  null, and no exception: the DLL returned null without "
                                                 "throwing, which no Java caller expects\n"))
        << run.output;
    // The DLL has no version to compare, so it counts as another build, and the first line says so
    // before anything else.
    EXPECT_EQ(0u, run.output.find("The DLL is another build (no version resource) than this tool (version "))
        << run.output;
}

TEST(Inspect, SaysSoWhenTheDllIsMissing)
{
    const ToolRun run = runInspect(L"--dll C:\\no\\such\\pluvenor.dll");
    EXPECT_EQ(2u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("no DLL at")) << run.output;
}

TEST(Inspect, ADllGivenTwiceIsRefused)
{
    // Both arguments name the same file. It is the repetition that is refused, not a conflict
    // between two DLLs.
    const std::wstring dll = besideThisProgram(L"pluvenor.dll");
    const ToolRun run = runInspect(L"--dll \"" + dll + L"\" --dll \"" + dll + L"\"");
    EXPECT_EQ(2u, run.exitCode);
    EXPECT_EQ(0u, run.output.find("pluvenor-inspect: --dll given twice; name one DLL\nusage: ")) << run.output;
}

// A DLL that is not there has no version resource to lack.
TEST(Inspect, AMissingDllIsSaidNotToExist)
{
    const ToolRun table = runInspect(L"--dll C:\\no\\such\\pluvenor.dll");
    EXPECT_NE(std::string::npos, table.output.find("\nDLL: C:\\no\\such\\pluvenor.dll, which does not exist\n"))
        << table.output;
    // The first line is checked too: nothing in the output may speak of a version resource for a
    // file that is not there.
    EXPECT_EQ(std::string::npos, table.output.find("version resource")) << table.output;
    const ToolRun json = runInspect(L"--json --dll C:\\no\\such\\pluvenor.dll");
    const JsonValue* dll = json.json.member(u"dll");
    // Ends the test before the next lines follow a null pointer.
    ASSERT_NE(nullptr, dll) << json.output;
    EXPECT_FALSE(dll->member(u"found")->truth);
    EXPECT_EQ(JsonValue::Kind::null, dll->member(u"version")->kind);
}

// The other bitness's DLL, which this tree's tests find in the other tree.
TEST(Inspect, TheOtherBitnessDllIsNamedForItsBitness)
{
    // The path is set by the build. A missing DLL fails the test instead of skipping it, so both
    // trees must be built before it runs.
    const std::wstring other = PLUVENOR_OTHER_BITNESS_DLL;
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(other.c_str())) << utf8(other) << " is not built";
    const ToolRun run = runInspect(L"--dll \"" + other + L"\"");
    EXPECT_EQ(2u, run.exitCode) << run.output;
    // The size of a pointer here tells the bitness of the tool as well, since both come from the
    // same tree.
    const std::string expected = sizeof(void*) == 8
                                     ? "wrong bitness: this is the 64-bit inspect, and the DLL is 32-bit"
                                     : "wrong bitness: this is the 32-bit inspect, and the DLL is 64-bit";
    EXPECT_NE(std::string::npos,
              run.output.find("  nothing: " + expected + "; use the inspect from the DLL's own folder"))
        << run.output;
}

// A DLL that leaves a JVM's own error pending is no answer of the library's:
// the error is named as the VM's, and the run ends as for no answer at all.
TEST(Inspect, AnErrorOfTheVmPendingFromTheDllIsNotTheLibrarysException)
{
    ServicesFixture registry;
    registry.addService("VelmorServiceSteady", "c:\\steady\\bin\\s.exe");
    SetEnvironmentVariableW(L"PLUVENOR_RELAY_CHANGE", L"out-of-memory");
    const std::wstring dll = L"--dll \"" + besideThisProgram(L"pluvenor_relay.dll") + L"\"";
    const ToolRun table = runInspect(dll);
    const ToolRun json = runInspect(L"--json " + dll);
    SetEnvironmentVariableW(L"PLUVENOR_RELAY_CHANGE", nullptr);
    for (const ToolRun* run : {&table, &json}) {
        EXPECT_EQ(2u, run->exitCode) << run->output;
        EXPECT_EQ(std::string::npos, run->output.find("because of")) << run->output;
        EXPECT_EQ(std::string::npos, run->output.find("failedBecause")) << run->output;
    }
    EXPECT_NE(std::string::npos, table.output.find("What Java gets:\n  java.lang.OutOfMemoryError: Java heap space\n"))
        << table.output;
    const JsonValue* result = json.json.member(u"result");
    ASSERT_NE(nullptr, result) << json.output;
    EXPECT_EQ(u"vmError", result->member(u"kind")->string) << json.output;
    EXPECT_EQ(u"java.lang.OutOfMemoryError", result->member(u"class")->string) << json.output;
}

// A DLL path that holds %1, the insert of the system's message for a file
// that is no valid image: the message names the path once, and the run ends.
TEST(Inspect, ADllPathHoldingTheMessagesInsertIsNamedOnce)
{
    wchar_t temporary[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temporary);
    ASSERT_GT(length, 0u);
    const std::wstring folder = std::wstring(temporary, length) + L"pluvenor%1folder";
    const std::wstring file = folder + L"\\pluvenor.dll";
    CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    const char text[] = "not a DLL, though its name says so\n";
    DWORD written = 0;
    WriteFile(handle, text, sizeof text - 1, &written, nullptr);
    CloseHandle(handle);
    const ToolRun run = runInspect(L"--dll \"" + file + L"\"", 120000);
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(2u, run.exitCode) << run.output;
    const std::string shown = printable(text16(file));
    const std::size_t line = run.output.find("  nothing: not a valid DLL: error ");
    ASSERT_NE(std::string::npos, line) << run.output;
    const std::string message = run.output.substr(line, run.output.find('\n', line) - line);
    const std::size_t at = message.find(shown);
    EXPECT_NE(std::string::npos, at) << message;
    EXPECT_EQ(std::string::npos, message.find(shown, at + 1)) << message;
    EXPECT_EQ(std::string::npos, message.substr(0, at).find("%1")) << message;
}

struct ChurnCase {
    const char* label;
    const wchar_t* dll;    // the relaying DLL, of this commit or another
    const wchar_t* change; // what it does to the registry after each call
    bool keyFirst;         // VelmorServiceChurn is there before the run
    const char* firstLine; // the start of the first line; "" for none
    const char* because;   // the start of what follows "because of"; "" for no such line
    const char* cause;     // answersDifferBecause; "" when the answers agree
    int readings;
    bool registryChanged; // during the last reading
};

void PrintTo(const ChurnCase& c, std::ostream* out)
{
    *out << c.label;
}

// The DLLs differ in the commit they report, so a case can combine another build with a changing
// or a still registry.
const wchar_t thisCommit[] = L"pluvenor_relay.dll";
const wchar_t otherCommit[] = L"pluvenor_relay_other_commit.dll";

// clang-format off
const ChurnCase churnCases[] = {
    {"StillRegistry", thisCommit, L"", false, "", "", "", 1, false},
    // Changed once: read again, and the second reading tells one story.
    {"ChangedOnceThenReadAgain", thisCommit, L"toggle-once", false, "",
     "VelmorServiceChurn: c:\\churn\\x.exe holds no \\BIN\\", "", 2, false},
    // Changed at every call: the DLL saw the key, the tool's own reads did not.
    {"ChangedEveryTimeDllRaised", thisCommit, L"toggle", true,
     "The DLL answers otherwise than the library built into this tool, both version ",
     "a failure that the tool's own read of Services did not meet: the registry changed between the DLL's read and "
     "the tool's", "registryChanged", 5, true},
    {"ChangedEveryTimeDllAnswered", thisCommit, L"toggle", false,
     "The DLL answers otherwise than the library built into this tool, both version ", "", "registryChanged", 5, true},
    // As the DLL did under churn: it raised, and the tool's reads succeeded.
    {"DllRaisedWhileChanging", thisCommit, L"raise-toggle", false,
     "The DLL answers otherwise than the library built into this tool, both version ",
     "a failure that the tool's own read of Services did not meet: the registry changed", "registryChanged", 5, true},
    {"DllRaisedOnAStillRegistry", thisCommit, L"raise", false,
     "The DLL answers otherwise than the library built into this tool, though both are version ",
     "a failure that the tool's own read of Services did not meet: its reason is not known", "unexplained", 1, false},
    {"AnotherBuildAgreeing", otherCommit, L"", false,
     "The DLL is another build (version 1.0.0+0000000) than this tool (version " PLUVENOR_VERSION "+", "", "", 1, false},
    {"AnotherBuildWhileChanging", otherCommit, L"toggle", false,
     "The DLL is another build (version 1.0.0+0000000) than this tool (version " PLUVENOR_VERSION "+", "",
     "registryChanged", 5, true},
    {"AnotherBuildRaisingOnAStillRegistry", otherCommit, L"raise", false,
     "The DLL is another build (version 1.0.0+0000000)",
     "a failure that the tool's own read of Services did not meet: the DLL is another build", "anotherBuild", 1, false},
    // A value rewritten in a subkey, and a key two levels down: a watch
    // over the subtree, of values too, sees both.
    {"ImagePathRewrittenEveryTime", thisCommit, L"rewrite", true,
     "The DLL answers otherwise than the library built into this tool, both version ",
     "a failure that the tool's own read of Services did not meet: the registry changed between the DLL's read and "
     "the tool's", "registryChanged", 5, true},
    {"KeyTwoLevelsDownChangedEveryTime", thisCommit, L"deep", false, "", "", "", 1, true},
};
// clang-format on

class InspectUnderChurn : public testing::TestWithParam<ChurnCase> {};

// A registry changed between the DLL's read and the tool's is told apart
// from another build, alike in the table and in JSON, and a failure's reason
// is never the success of a read that did not fail.
TEST_P(InspectUnderChurn, TellsARegistryChangeFromAnotherBuild)
{
    const ChurnCase& c = GetParam();
    const wchar_t churnKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VelmorServiceChurn";
    const wchar_t deepKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VelmorServiceSteady\\Parameters";
    ServicesFixture registry;
    registry.addService("VelmorServiceSteady", "c:\\steady\\bin\\s.exe");
    std::unique_ptr<WideService> first;
    if (c.keyFirst) {
        first = std::make_unique<WideService>(u"VelmorServiceChurn", u"c:\\churn\\x.exe");
    }
    const std::wstring dll = L"--dll \"" + besideThisProgram(c.dll) + L"\"";
    SetEnvironmentVariableW(L"PLUVENOR_RELAY_CHANGE", c.change);
    const ToolRun table = runInspect(dll);
    // The same churn again from the same state.
    first.reset();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, churnKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, deepKey);
    if (c.keyFirst) {
        first = std::make_unique<WideService>(u"VelmorServiceChurn", u"c:\\churn\\x.exe");
    }
    const ToolRun json = runInspect(L"--json " + dll);
    SetEnvironmentVariableW(L"PLUVENOR_RELAY_CHANGE", nullptr);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, churnKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, deepKey);

    const std::string firstLine = table.output.substr(0, table.output.find('\n'));
    const std::string expectedFirst = c.firstLine;
    if (expectedFirst.empty()) {
        EXPECT_EQ(0u, firstLine.find("pluvenor-inspect: ")) << table.output;
        EXPECT_FALSE(json.json.has(u"warning")) << json.output;
    } else {
        EXPECT_EQ(0u, firstLine.find(expectedFirst)) << table.output;
        const JsonValue* warning = json.json.member(u"warning");
        EXPECT_TRUE(warning && utf8Of(warning->string) == firstLine) << json.output;
    }
    const std::string because = c.because;
    const std::size_t at = table.output.find("\nJava gets no array because of ");
    const JsonValue* failed = json.json.member(u"failedBecause");
    if (because.empty()) {
        EXPECT_EQ(std::string::npos, at) << table.output;
        EXPECT_EQ(nullptr, failed) << json.output;
    } else {
        EXPECT_NE(std::string::npos, table.output.find("\nJava gets no array because of " + because)) << table.output;
        EXPECT_TRUE(failed && utf8Of(failed->string).rfind(because, 0) == 0) << json.output;
    }
    EXPECT_EQ(std::string::npos, table.output.find(systemMessage(0))) << table.output;
    const std::string cause = c.cause;
    const JsonValue* differ = json.json.member(u"answersDifferBecause");
    EXPECT_EQ(cause.empty() ? std::string("(none)") : cause, differ ? utf8Of(differ->string) : "(none)") << json.output;
    const JsonValue* readings = json.json.member(u"readings");
    EXPECT_EQ(std::to_string(c.readings), readings ? readings->number : "(none)") << json.output;
    const JsonValue* changed = json.json.member(u"registryChanged");
    EXPECT_TRUE(changed && changed->truth == c.registryChanged) << json.output;
}

INSTANTIATE_TEST_SUITE_P(RelayedDll, InspectUnderChurn, testing::ValuesIn(churnCases),
                         [](const testing::TestParamInfo<ChurnCase>& c) { return c.param.label; });

// Churn from outside the tool, at no moment it knows of: a key whose
// ImagePath makes the call raise comes and goes every 40 ms beside
// a few hundred others. Whenever the builds' answers differ, the registry
// changed; the tool never blames the build it shares a commit with, and never
// gives a success as the reason of a failure.
TEST(Inspect, UnderChurnFromOutsideNoDifferenceIsBlamedOnTheBuild)
{
    ServicesFixture registry;
    for (int i = 0; i < 300; ++i) {
        // The more keys there are, the longer a read takes, and the likelier a change is to fall
        // within it.
        registry.addService("VelmorService" + std::to_string(1000 + i), "c:\\v\\bin\\v.exe");
    }
    const wchar_t churnKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VelmorServiceChurnOutside";
    // Shared by the two threads, hence atomic: the churning thread looks at it once a round and
    // the test sets it at the end.
    std::atomic<bool> stop{false};
    // The thread refers to stop and churnKey on this function's stack, so it has to end before
    // they do.
    std::thread churn([&stop, &churnKey] {
        const wchar_t imagePath[] = L"c:\\churn\\x.exe";
        while (!stop) {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, churnKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
                ERROR_SUCCESS) {
                // The size of the array is in bytes and includes the terminator, which is what the
                // function asks for.
                RegSetValueExW(key, L"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(imagePath),
                               sizeof imagePath);
                RegCloseKey(key);
            }
            // The key stays for one pause and is gone for the next, so a read can meet either
            // state or the moment between them.
            Sleep(40);
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, churnKey);
            Sleep(40);
        }
    });
    int changed = 0;
    for (int run = 0; run < 4; ++run) {
        const ToolRun json = runInspect(L"--json");
        const JsonValue* sameCommit = json.json.member(u"sameCommit");
        const JsonValue* agree = json.json.member(u"answersAgree");
        const JsonValue* registryChanged = json.json.member(u"registryChanged");
        ASSERT_TRUE(sameCommit && agree && registryChanged) << json.output;
        // The tool uses the DLL beside it, built from the same commit, so the build is ruled out
        // as a reason from the start.
        EXPECT_TRUE(sameCommit->truth) << json.output;
        // Counts the runs that noticed a change. The check after the loop needs at least one.
        changed += registryChanged->truth ? 1 : 0;
        // Answers may agree in spite of the churn, so the cause is checked only where they differ.
        if (!agree->truth) {
            const JsonValue* cause = json.json.member(u"answersDifferBecause");
            EXPECT_TRUE(cause && cause->string == u"registryChanged") << json.output;
            EXPECT_TRUE(registryChanged->truth) << json.output;
        }
        if (const JsonValue* failed = json.json.member(u"failedBecause")) {
            EXPECT_EQ(std::string::npos, utf8Of(failed->string).find(systemMessage(0))) << json.output;
            EXPECT_EQ(std::string::npos, utf8Of(failed->string).find("error 0")) << json.output;
        }
    }
    stop = true;
    // The thread finishes its round first, up to two pauses of 40 ms. The key is deleted after
    // that, because the thread could otherwise create it again.
    churn.join();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, churnKey);
    EXPECT_LT(0, changed) << "the churn was never seen: the test shows nothing";
}

} // namespace
