// What the library expects of the registry and of the code-page conversion,
// as one table that runs against whatever this program is linked with: the
// stand-in on Linux, advapi32 and kernel32 (Wine's, in our runs) on Windows.
// Every Linux test of the library rests on the stand-in answering these as
// Windows does; a row where Wine answers otherwise than Windows says so, and
// which of the two the stand-in follows.

#include "platform/registry_api.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/standin/registry_standin_control.h"
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Below Services, so that a run stopped half-way leaves nothing the session's
// clean-up of Services does not remove; no prefix of the scan matches it.
constexpr char scratchPath[] = "SYSTEM\\CurrentControlSet\\Services\\PluvenorContract";

using WideName = std::basic_string<WCHAR>;

WideName wide(const std::string& ascii)
{
    return WideName(ascii.begin(), ascii.end());
}

std::string below(const char* relative)
{
    return *relative ? std::string(scratchPath) + "\\" + relative : std::string(scratchPath);
}

bool runsUnderWine()
{
#if defined(_WIN32)
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// The bytes every value of the table holds, as many as a step asks for.
constexpr char valuePattern[] = "0123456789abcdef";

// The changes a row makes, through whatever the registry at hand offers to
// make them (the stand-in's control functions; on Windows the W functions),
// and the scratch key removed whole afterwards.
class ScratchKey {
  public:
    ScratchKey()
    {
#if !defined(_WIN32)
        standinReset();
#endif
        removeAll();
        EXPECT_EQ(ERROR_SUCCESS, createKey(""));
    }
    ~ScratchKey()
    {
        removeAll();
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    static LONG createKey(const char* relative)
    {
#if defined(_WIN32)
        HKEY key = nullptr;
        const LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(below(relative)).c_str(), 0, nullptr, 0,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (status == ERROR_SUCCESS) {
            RegCloseKey(key);
        }
        return status;
#else
        return standinCreateKey(below(relative).c_str());
#endif
    }

    static LONG deleteKey(const char* relative)
    {
#if defined(_WIN32)
        return RegDeleteKeyW(HKEY_LOCAL_MACHINE, wide(below(relative)).c_str());
#else
        return standinDeleteKey(below(relative).c_str());
#endif
    }

    static LONG setValue(const char* relative, const char* name, DWORD bytes)
    {
        const auto* data = reinterpret_cast<const BYTE*>(valuePattern);
#if defined(_WIN32)
        HKEY key = nullptr;
        LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(below(relative)).c_str(), 0, KEY_SET_VALUE, &key);
        if (status == ERROR_SUCCESS) {
            status = RegSetValueExW(key, wide(name).c_str(), 0, REG_BINARY, data, bytes);
            RegCloseKey(key);
        }
        return status;
#else
        return standinSetValue(below(relative).c_str(), name, REG_BINARY, data, bytes);
#endif
    }

  private:
    static void removeAll()
    {
#if defined(_WIN32)
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, wide(scratchPath).c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, wide(scratchPath).c_str());
#else
        standinReset();
#endif
    }
};

enum class Op {
    createKey, // name: the key below the scratch key
    deleteKey, // name: the key below the scratch key
    setValue,  // name: the value of the scratch key; number: its bytes of valuePattern
    open,      // name: the key below the scratch key ("" itself), number: the rights asked; the handle of the row
    close,     // the row's handle
    enumerate, // number: the name buffer's capacity in characters; index 0; size: the length reported
    query,     // name: the value; number: the buffer's bytes; size: the bytes reported
    watch,     // number: the filter, over the subtree, signalling the row's event
    signalled, // number: 1 when the row's event is expected signalled (a wait takes the signal)
};

constexpr DWORD anySize = ~DWORD{0};

struct Step {
    Op op;
    const char* name;
    DWORD number;
    LONG status;                 // expected, as Windows answers
    DWORD size = anySize;        // expected, where the call reports one and it is defined
    const char* found = nullptr; // enumerate: the name expected
    LONG wineStatus = -1;        // where Wine answers otherwise: Wine's status
    const char* wineFound = nullptr;
};

struct ContractRow {
    const char* label;
    std::vector<Step> steps;
    // Where Wine differs from Windows: how, and which the stand-in follows.
    const char* wineDiffers = nullptr;
};

void PrintTo(const ContractRow& row, std::ostream* out)
{
    *out << row.label;
}

constexpr DWORD queryOnly = KEY_QUERY_VALUE;
constexpr DWORD enumerateOnly = KEY_ENUMERATE_SUB_KEYS;
constexpr DWORD notifyOnly = KEY_NOTIFY;
constexpr DWORD names = REG_NOTIFY_CHANGE_NAME;

// clang-format off
const ContractRow registryRows[] = {
    // Rights: each call needs its own, and any other the handle has does not stand in for it.
    {"KeyOpenedToQueryIsRead", {
        {Op::setValue, "v", 8, ERROR_SUCCESS},
        {Op::open, "", queryOnly, ERROR_SUCCESS},
        {Op::query, "v", 16, ERROR_SUCCESS, 8}}},
    {"KeyOpenedToQueryIsNotEnumerated", {
        {Op::createKey, "a", 0, ERROR_SUCCESS},
        {Op::open, "", queryOnly | notifyOnly, ERROR_SUCCESS},
        {Op::enumerate, "", 256, ERROR_ACCESS_DENIED}}},
    {"KeyOpenedToEnumerateIsNotQueried", {
        {Op::setValue, "v", 8, ERROR_SUCCESS},
        {Op::open, "", enumerateOnly | notifyOnly, ERROR_SUCCESS},
        {Op::query, "v", 16, ERROR_ACCESS_DENIED}}},
    {"WatchNeedsKeyNotify", {
        {Op::open, "", queryOnly | enumerateOnly, ERROR_SUCCESS},
        {Op::watch, "", names, ERROR_ACCESS_DENIED},
        {Op::open, "", notifyOnly, ERROR_SUCCESS},
        {Op::watch, "", names, ERROR_SUCCESS}}},
    // Exact fits: a buffer of exactly the value's bytes holds it; one byte less does not.
    {"ValueThatFitsExactlyIsRead", {
        {Op::setValue, "v", 8, ERROR_SUCCESS},
        {Op::open, "", queryOnly, ERROR_SUCCESS},
        {Op::query, "v", 8, ERROR_SUCCESS, 8},
        {Op::query, "v", 7, ERROR_MORE_DATA, 8},
        {Op::query, "missing", 8, ERROR_FILE_NOT_FOUND}}},
    // Name buffers: the capacity counts the NUL, the length reported does not.
    {"NameNeedsRoomForItsNul", {
        {Op::createKey, "abcd", 0, ERROR_SUCCESS},
        {Op::open, "", enumerateOnly, ERROR_SUCCESS},
        {Op::enumerate, "", 5, ERROR_SUCCESS, 4, "abcd"},
        {Op::enumerate, "", 4, ERROR_MORE_DATA}}},
    // Watches: each fires once, and closing the key fires it too.
    {"WatchFiresOnce", {
        {Op::open, "", notifyOnly, ERROR_SUCCESS},
        {Op::watch, "", names, ERROR_SUCCESS},
        {Op::signalled, "", 0, ERROR_SUCCESS},
        {Op::createKey, "a", 0, ERROR_SUCCESS},
        {Op::signalled, "", 1, ERROR_SUCCESS},
        {Op::createKey, "b", 0, ERROR_SUCCESS},
        {Op::signalled, "", 0, ERROR_SUCCESS}}},
    {"DeletingASubkeySignalsTheParentsWatch", {
        {Op::createKey, "a", 0, ERROR_SUCCESS},
        {Op::open, "", notifyOnly, ERROR_SUCCESS},
        {Op::watch, "", names, ERROR_SUCCESS},
        {Op::deleteKey, "a", 0, ERROR_SUCCESS},
        {Op::signalled, "", 1, ERROR_SUCCESS}}},
    {"AKeyAddedDeepDownSignalsAWatchOverTheSubtree", {
        {Op::createKey, "a", 0, ERROR_SUCCESS},
        {Op::open, "", notifyOnly, ERROR_SUCCESS},
        {Op::watch, "", names, ERROR_SUCCESS},
        {Op::createKey, "a\\b", 0, ERROR_SUCCESS},
        {Op::signalled, "", 1, ERROR_SUCCESS}}},
    {"AValueWrittenDoesNotSignalAWatchOfNames", {
        {Op::open, "", notifyOnly, ERROR_SUCCESS},
        {Op::watch, "", names, ERROR_SUCCESS},
        {Op::setValue, "v", 8, ERROR_SUCCESS},
        {Op::signalled, "", 0, ERROR_SUCCESS}}},
    {"ClosingTheKeySignalsItsWatch", {
        {Op::open, "", notifyOnly, ERROR_SUCCESS},
        {Op::watch, "", names, ERROR_SUCCESS},
        {Op::close, "", 0, ERROR_SUCCESS},
        {Op::signalled, "", 1, ERROR_SUCCESS}}},
    // Deleted keys: a handle still open on one answers ERROR_KEY_DELETED, and the name is gone.
    {"HandleToADeletedKeyAnswersKeyDeleted", {
        {Op::createKey, "a", 0, ERROR_SUCCESS},
        {Op::open, "a", queryOnly | enumerateOnly, ERROR_SUCCESS},
        {Op::deleteKey, "a", 0, ERROR_SUCCESS},
        {Op::query, "v", 16, ERROR_KEY_DELETED},
        {Op::enumerate, "", 256, ERROR_KEY_DELETED},
        {Op::open, "a", queryOnly, ERROR_FILE_NOT_FOUND}}},
    {"KeyWithSubkeysIsNotDeleted", {
        {Op::createKey, "a\\b", 0, ERROR_SUCCESS},
        {Op::deleteKey, "a", 0, ERROR_ACCESS_DENIED},
        {Op::open, "a", enumerateOnly, ERROR_SUCCESS},
        {Op::enumerate, "", 256, ERROR_SUCCESS, 1, "b"},
        {Op::deleteKey, "a\\b", 0, ERROR_SUCCESS},
        {Op::deleteKey, "a", 0, ERROR_SUCCESS}}},
    // Limits and order, where Wine is not Windows.
    {"KeyNameOf256CharactersIsRefused", {
        {Op::createKey, "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                        "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                        "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                        "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
         0, ERROR_INVALID_PARAMETER, anySize, nullptr, ERROR_SUCCESS}},
     "Wine takes a name of 256 characters, Windows refuses it; the stand-in follows Windows"},
    {"UnderscoreSortsAfterLetters", {
        {Op::createKey, "_", 0, ERROR_SUCCESS},
        {Op::createKey, "a", 0, ERROR_SUCCESS},
        {Op::open, "", enumerateOnly, ERROR_SUCCESS},
        {Op::enumerate, "", 256, ERROR_SUCCESS, 1, "a", -1, "_"}},
     "Wine orders [\\]^_` by their lower case, Windows by upper case; the stand-in follows Windows"},
};
// clang-format on

std::string nameOf(const WCHAR* units, DWORD length)
{
    return std::string(units, units + length);
}

class RegistryContract : public testing::TestWithParam<ContractRow> {};

TEST_P(RegistryContract, AnswersAsWindowsDoes)
{
    const ContractRow& row = GetParam();
    const bool wine = runsUnderWine();
    ScratchKey scratch;
    HKEY key = nullptr;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    const auto closeKey = [&key] {
        if (key) {
            RegCloseKey(key);
            key = nullptr;
        }
    };
    for (std::size_t at = 0; at < row.steps.size(); ++at) {
        const Step& step = row.steps[at];
        SCOPED_TRACE("step " + std::to_string(at + 1) + (row.wineDiffers ? std::string(": ") + row.wineDiffers : ""));
        const LONG expected = wine && step.wineStatus != -1 ? step.wineStatus : step.status;
        const char* expectedName = wine && step.wineFound ? step.wineFound : step.found;
        LONG status = ERROR_SUCCESS;
        DWORD size = anySize;
        std::string found;
        switch (step.op) {
        case Op::createKey:
            status = ScratchKey::createKey(step.name);
            break;
        case Op::deleteKey:
            status = ScratchKey::deleteKey(step.name);
            break;
        case Op::setValue:
            status = ScratchKey::setValue("", step.name, step.number);
            break;
        case Op::open:
            closeKey();
            status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(below(step.name)).c_str(), 0, step.number, &key);
            break;
        case Op::close:
            closeKey();
            break;
        case Op::enumerate: {
            WCHAR name[300];
            size = step.number;
            status = RegEnumKeyExW(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_SUCCESS) {
                found = nameOf(name, size);
            }
            break;
        }
        case Op::query: {
            BYTE data[32];
            size = step.number;
            DWORD type = REG_NONE;
            status = RegQueryValueExW(key, wide(step.name).c_str(), nullptr, &type, data, &size);
            if (status == ERROR_SUCCESS) {
                EXPECT_EQ(REG_BINARY, type);
                EXPECT_EQ(0, std::memcmp(valuePattern, data, size)) << "the value's bytes";
            }
            break;
        }
        case Op::watch:
            status = RegNotifyChangeKeyValue(key, TRUE, step.number, event, TRUE);
            break;
        case Op::signalled:
            EXPECT_EQ(step.number == 1, WaitForSingleObject(event, 0) == WAIT_OBJECT_0) << "the watch's event";
            break;
        }
        EXPECT_EQ(expected, status);
        if (step.size != anySize && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) {
            EXPECT_EQ(step.size, size) << "the size reported";
        }
        if (expectedName && status == ERROR_SUCCESS) {
            EXPECT_EQ(expectedName, found);
        }
    }
    closeKey();
    CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Rows, RegistryContract, testing::ValuesIn(registryRows),
                         [](const testing::TestParamInfo<ContractRow>& row) { return row.param.label; });

// The conversion of values that are not text, code page by code page: what
// Windows gives for the bytes and pairs the code page leaves undefined, and
// that MB_ERR_INVALID_CHARS refuses them. Wine's tables are made from
// Microsoft's own. Not here: the user-defined rows of 936, 949 and 950, which
// Windows maps to private-use characters and the stand-in does not.
struct CodePageRow {
    const char* label;
    UINT codePage;
    DWORD flags;
    const char* bytes;
    std::vector<WCHAR> units; // empty: the conversion fails
};

void PrintTo(const CodePageRow& row, std::ostream* out)
{
    *out << row.label;
}

// clang-format off
const CodePageRow codePageRows[] = {
    {"In1252UndefinedBytesAreC1Controls", 1252, 0, "\x81\x8d\x8f\x90\x9d", {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
    {"In1252DefinedHighBytes", 1252, MB_ERR_INVALID_CHARS, "\x80\x9f\xa0\xff", {0x20AC, 0x0178, 0x00A0, 0x00FF}},
    {"In932DefinedPair", 932, MB_ERR_INVALID_CHARS, "\x83\x65" "a", {0x30C6, 'a'}},
    {"In932UndefinedPairIsTheDefaultCharacter", 932, 0, "\x85\x40" "a", {0x30FB, 'a'}},
    {"In932UndefinedPairIsRefusedWhenAsked", 932, MB_ERR_INVALID_CHARS, "\x85\x40" "a", {}},
    {"In932LeadByteAtTheEndIsTheDefaultCharacter", 932, 0, "a\x83", {'a', 0x30FB}},
    {"In932LeadByteAtTheEndIsRefusedWhenAsked", 932, MB_ERR_INVALID_CHARS, "a\x83", {}},
    {"In932BestFitByteIsRefusedWhenAsked", 932, MB_ERR_INVALID_CHARS, "\xa0", {}},
    {"In932ByteFdIsNoLeadByte", 932, 0, "\xfd\x40", {0xF8F1, '@'}},
    {"In936ByteFfIsABestFit", 936, 0, "\xff", {0xF8F5}},
    {"In936ByteFfIsRefusedWhenAsked", 936, MB_ERR_INVALID_CHARS, "\xff", {}},
    {"In936UndefinedPairIsTheDefaultCharacter", 936, 0, "\x81\x30" "a", {'?', 'a'}},
    {"In949Byte80IsDefined", 949, MB_ERR_INVALID_CHARS, "\x80", {0x0080}},
    {"In949ByteFfIsABestFit", 949, 0, "\xff", {0xF8F7}},
    {"In949UserDefinedLeadByteTakesItsTrailByte", 949, 0, "\xc9\x41" "a", {'?', 'a'}},
    {"In950ByteFfIsABestFit", 950, 0, "\xff", {0xF8F8}},
    {"In950UndefinedPairIsTheDefaultCharacter", 950, 0, "\xa1\x30" "a", {'?', 'a'}},
    // UTF-8, as fixtures write text: where a form takes another byte or unit.
    {"InUtf8LastOfTwoBytes", CP_UTF8, MB_ERR_INVALID_CHARS, "\xdf\xbf", {0x07FF}},
    {"InUtf8FirstOfThreeBytes", CP_UTF8, MB_ERR_INVALID_CHARS, "\xe0\xa0\x80", {0x0800}},
    {"InUtf8OverlongIsRefusedWhenAsked", CP_UTF8, MB_ERR_INVALID_CHARS, "\xe0\x9f\xbf", {}},
    {"InUtf8LastOfTheBmp", CP_UTF8, MB_ERR_INVALID_CHARS, "\xef\xbf\xbf", {0xFFFF}},
    {"InUtf8SurrogateIsRefusedWhenAsked", CP_UTF8, MB_ERR_INVALID_CHARS, "\xed\xa0\x80", {}},
    {"InUtf8FirstPair", CP_UTF8, MB_ERR_INVALID_CHARS, "\xf0\x90\x80\x80", {0xD800, 0xDC00}},
    {"InUtf8LastHighUnitFirstLowUnit", CP_UTF8, MB_ERR_INVALID_CHARS, "\xf4\x8f\xb0\x80", {0xDBFF, 0xDC00}},
    {"InUtf8LastCodePoint", CP_UTF8, MB_ERR_INVALID_CHARS, "\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}},
    {"InUtf8PastTheLastCodePointIsRefusedWhenAsked", CP_UTF8, MB_ERR_INVALID_CHARS, "\xf4\x90\x80\x80", {}},
};
// clang-format on

class CodePageContract : public testing::TestWithParam<CodePageRow> {};

TEST_P(CodePageContract, DecodesAsWindowsDoes)
{
    const CodePageRow& row = GetParam();
    const int length = static_cast<int>(std::strlen(row.bytes));
    WCHAR out[16] = {};
    const int needed = MultiByteToWideChar(row.codePage, row.flags, row.bytes, length, nullptr, 0);
    const int written = MultiByteToWideChar(row.codePage, row.flags, row.bytes, length, out, 16);
    EXPECT_EQ(static_cast<int>(row.units.size()), needed) << "units needed";
    EXPECT_EQ(row.units, std::vector<WCHAR>(out, out + written));
}

INSTANTIATE_TEST_SUITE_P(Rows, CodePageContract, testing::ValuesIn(codePageRows),
                         [](const testing::TestParamInfo<CodePageRow>& row) { return row.param.label; });

} // namespace
