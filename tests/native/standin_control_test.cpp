// The stand-in's test controls, each as a row: it changes what the call it
// names answers while it is on, taking it back (0, or null) undoes it, and
// standinReset undoes it too. A control that did nothing would leave every
// test that leans on it passing for the wrong reason.

#include "platform/registry_api.h"
#include "platform/standin/registry_standin_control.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr char keyPath[] = "SYSTEM\\CurrentControlSet\\Services\\PluvenorControl";
constexpr char subkeyPath[] = "SYSTEM\\CurrentControlSet\\Services\\PluvenorControl\\a";
constexpr DWORD queryOnly = KEY_QUERY_VALUE;
// Held here and advanced by 0x20, a 32-bit count passes 0xFFFFFFFF and comes out at 0x10, so the
// tick row sees the wrap.
constexpr DWORD heldTicks = 0xFFFFFFF0;

// The scratch key, its subkey and its value, as every probe expects them.
void prepare()
{
    // A failed ASSERT_EQ leaves prepare alone, not its caller: after SetUp googletest then skips
    // the test body, but within the body the failure is recorded and the last probe still runs.
    ASSERT_EQ(ERROR_SUCCESS, standinCreateKey(subkeyPath));
    const unsigned char data[] = {'x', 0};
    ASSERT_EQ(ERROR_SUCCESS, standinSetValue(keyPath, "v", REG_BINARY, data, sizeof data));
}

std::basic_string<WCHAR> wide(const char* ascii)
{
    return std::basic_string<WCHAR>(ascii, ascii + std::char_traits<char>::length(ascii));
}

// Opens path with rights and, when it opens, makes the call after, the
// handle's first failure or success being the probe's answer.
template <typename Then> LONG withKey(const char* path, REGSAM rights, Then then)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0, rights, &key);
    // An open that claims success without giving a handle is turned into a failure, so a row
    // expecting ERROR_SUCCESS cannot pass on it.
    if (status == ERROR_SUCCESS && !key) {
        return ERROR_INVALID_HANDLE;
    }
    if (status == ERROR_SUCCESS) {
        status = then(key);
        // The key is closed whatever then answered, and the close's own result is dropped. The
        // close is not among the calls counted: the call-count row opens, queries and closes, and
        // expects 2.
        RegCloseKey(key);
    }
    return status;
}

LONG nothingMore(HKEY)
{
    return ERROR_SUCCESS;
}

// A call that succeeds must also have done what it was asked.
constexpr LONG notDone = -1;

LONG query(HKEY key)
{
    BYTE data[16] = {};
    DWORD size = sizeof data;
    const LONG status = RegQueryValueExW(key, wide("v").c_str(), nullptr, nullptr, data, &size);
    // A failure goes out as it came, so a row can expect the exact code. A success counts only
    // with the two bytes prepare stored, size 2 with 'x' and 0; otherwise the answer is -1, which
    // no row expects.
    return status != ERROR_SUCCESS || (size == 2 && data[0] == 'x' && data[1] == 0) ? status : notDone;
}

LONG enumerate(HKEY key)
{
    WCHAR name[16] = {};
    // Going in, the length is the room in characters, terminator included; coming out, it leaves
    // the terminator out: 16 goes in and 1 comes back for the subkey "a".
    DWORD length = 16;
    const LONG status = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    return status != ERROR_SUCCESS || (length == 1 && name[0] == 'a') ? status : notDone;
}

int hookCalls = 0;

void countEnumeration(std::uint32_t, void*)
{
    ++hookCalls;
}

void countQuery(void*)
{
    ++hookCalls;
}

// The functions are plain pointers, so the lambdas in the table capture nothing. When undo is set,
// the test runs apply twice and probe four times, so both must give the same result when repeated.
struct ControlRow {
    const char* label;
    void (*apply)();
    void (*undo)(); // null: only standinReset takes it back
    LONG (*probe)();
    // A status, a count or a code page, whichever the probe returns. Some rows expect the same as
    // whenOff on purpose: with index 1 made to fail, enumerating index 0 must still succeed.
    LONG whileOn;
    LONG whenOff;
};

void PrintTo(const ControlRow& row, std::ostream* out)
{
    *out << row.label;
}

// clang-format off
const ControlRow controlRows[] = {
    {"GrantOnlyRefusesAnyRightBeyondThoseGranted",
     [] { standinGrantOnly(keyPath, queryOnly); },
     [] { standinGrantOnly(keyPath, 0); },
     [] { return withKey(keyPath, queryOnly | KEY_ENUMERATE_SUB_KEYS, nothingMore); },
     ERROR_ACCESS_DENIED, ERROR_SUCCESS},
    {"GrantOnlyAdmitsTheGrantedRightsExactly",
     [] { standinGrantOnly(keyPath, queryOnly); },
     [] { standinGrantOnly(keyPath, 0); },
     [] { return withKey(keyPath, queryOnly, query); },
     ERROR_SUCCESS, ERROR_SUCCESS},
    {"GrantOnlyAdmitsFewerRightsThanGranted",
     [] { standinGrantOnly(keyPath, queryOnly | KEY_NOTIFY); },
     [] { standinGrantOnly(keyPath, 0); },
     [] { return withKey(keyPath, KEY_NOTIFY, nothingMore); },
     ERROR_SUCCESS, ERROR_SUCCESS},
    {"GrantOnlyLimitsThatKeyAlone",
     [] { standinGrantOnly(subkeyPath, queryOnly); },
     [] { standinGrantOnly(subkeyPath, 0); },
     [] { return withKey(keyPath, KEY_READ, enumerate); },
     ERROR_SUCCESS, ERROR_SUCCESS},
    {"FailOpenFailsTheOpen",
     [] { standinFailOpen(keyPath, ERROR_ACCESS_DENIED); },
     [] { standinFailOpen(keyPath, ERROR_SUCCESS); },
     [] { return withKey(keyPath, queryOnly, nothingMore); },
     ERROR_ACCESS_DENIED, ERROR_SUCCESS},
    {"FailQueryFailsTheQuery",
     [] { standinFailQuery(keyPath, ERROR_INVALID_HANDLE); },
     [] { standinFailQuery(keyPath, ERROR_SUCCESS); },
     [] { return withKey(keyPath, queryOnly, query); },
     ERROR_INVALID_HANDLE, ERROR_SUCCESS},
    {"FailEnumerationFailsThatIndex",
     [] { standinFailEnumeration(0, ERROR_NOT_ENOUGH_MEMORY); },
     [] { standinFailEnumeration(0, ERROR_SUCCESS); },
     [] { return withKey(keyPath, KEY_ENUMERATE_SUB_KEYS, enumerate); },
     ERROR_NOT_ENOUGH_MEMORY, ERROR_SUCCESS},
    {"FailEnumerationFailsThatIndexAlone",
     [] { standinFailEnumeration(1, ERROR_NOT_ENOUGH_MEMORY); },
     [] { standinFailEnumeration(1, ERROR_SUCCESS); },
     [] { return withKey(keyPath, KEY_ENUMERATE_SUB_KEYS, enumerate); },
     ERROR_SUCCESS, ERROR_SUCCESS},
    // The open is the first call from now on, the query the second.
    {"FailCallFailsTheNthCall",
     [] { standinFailCall(2, ERROR_KEY_DELETED); },
     [] { standinFailCall(0, ERROR_SUCCESS); },
     [] { return withKey(keyPath, queryOnly, query); },
     ERROR_KEY_DELETED, ERROR_SUCCESS},
    {"CallCountCountsEachRegistryCallSinceFailCall",
     [] { standinFailCall(0, ERROR_SUCCESS); },
     nullptr,
     [] { withKey(keyPath, queryOnly, query); return static_cast<LONG>(standinCallCount()); },
     2, 2},
    {"FailEventCreationFailsCreateEvent",
     [] { standinFailEventCreation(1); },
     [] { standinFailEventCreation(0); },
     [] {
         HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
         return event && CloseHandle(event) ? LONG{ERROR_SUCCESS} : LONG{ERROR_NOT_ENOUGH_MEMORY};
     },
     ERROR_NOT_ENOUGH_MEMORY, ERROR_SUCCESS},
    {"AnsiCodePageIsTheOneSet",
     [] { ASSERT_EQ(0, standinSetAnsiCodePage(932)); },
     [] { ASSERT_EQ(0, standinSetAnsiCodePage(1252)); },
     [] { return static_cast<LONG>(GetACP()); },
     932, 1252},
    {"AnsiCodePageRefusesOneItCannotDecode",
     [] { ASSERT_EQ(ERROR_INVALID_PARAMETER, standinSetAnsiCodePage(1250)); },
     [] {},
     [] { return static_cast<LONG>(GetACP()); },
     1252, 1252},
    // Held, the count moves only as told, and wraps as Windows' does.
    {"HeldTickCountMovesOnlyAsToldAndWraps",
     [] { standinHoldTickCount(heldTicks); standinAdvanceTickCount(0x20); },
     nullptr,
     [] { return LONG{GetTickCount() == heldTicks + 0x20 ? 1 : 0}; },
     1, 0},
    {"EnumerationHookIsCalledAtEveryEnumeration",
     [] { standinSetEnumerationHook(countEnumeration, nullptr); },
     [] { standinSetEnumerationHook(nullptr, nullptr); },
     [] { hookCalls = 0; withKey(keyPath, KEY_ENUMERATE_SUB_KEYS, enumerate); return LONG{hookCalls}; },
     1, 0},
    {"QueryHookIsCalledAtEveryQuery",
     [] { standinSetQueryHook(countQuery, nullptr); },
     [] { standinSetQueryHook(nullptr, nullptr); },
     [] { hookCalls = 0; withKey(keyPath, queryOnly, query); return LONG{hookCalls}; },
     1, 0},
};
// clang-format on

class StandinControls : public testing::TestWithParam<ControlRow> {
  protected:
    void SetUp() override
    {
        standinReset();
        prepare();
    }
    void TearDown() override { standinReset(); }
};

TEST_P(StandinControls, ChangeTheirCallUntilUndoneOrReset)
{
    const ControlRow& row = GetParam();
    EXPECT_EQ(row.whenOff, row.probe()) << "before the control";
    row.apply();
    EXPECT_EQ(row.whileOn, row.probe()) << "with the control on";
    if (row.undo) {
        row.undo();
        EXPECT_EQ(row.whenOff, row.probe()) << "once undone";
        // The undo switched the control off, so it is applied again to give standinReset something
        // to take back; rows without an undo still have it on from the first apply.
        row.apply();
    }
    standinReset();
    prepare();
    EXPECT_EQ(row.whenOff, row.probe()) << "after standinReset";
}

// The label becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, StandinControls, testing::ValuesIn(controlRows),
                         [](const testing::TestParamInfo<ControlRow>& row) { return row.param.label; });

} // namespace
