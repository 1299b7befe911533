// The stand-in compares, orders and reads as Windows' registry does, so that
// what the library does against it is what it does on Windows.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "native_entry.h"
#include "platform/registry_api.h"
#include "platform/standin/winnls_standin.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> servicesSubkeys()
{
    std::vector<std::string> names;
    HKEY services = nullptr;
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\Services";
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const WCHAR*>(path.c_str()), 0, KEY_READ, &services) != 0) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(services, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.push_back(CheckingJniEnv::utf8(std::u16string(reinterpret_cast<const char16_t*>(name), length)));
    }
    RegCloseKey(services);
    return names;
}

struct NamePair {
    const char* label;
    const char* first;  // UTF-8
    const char* second; // the same letters in another case, or not
    bool oneKey;
};

void PrintTo(const NamePair& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const NamePair namePairs[] = {
    {"EAcute", u8"VelmorService\u00e9", u8"VelmorService\u00c9", true},
    {"NTilde", u8"VelmorQMXServiceW\u00dc\u0178\u00f1A", u8"VelMorqmXsERViceW\u00dc\u0178\u00d1A", true},
    {"OeLigature", u8"VelmorService\u0153", u8"VelmorService\u0152", true},
    {"SharpSIsNotSs", u8"VelmorService\u00df", "VelmorServiceSS", false},
    {"Alpha", u8"VelmorService\u03b1", u8"VelmorService\u0391", true},
    {"FullwidthA", u8"VelmorService\uff41", u8"VelmorService\uff21", true},
    {"FullwidthIsNotAscii", u8"VelmorService\uff21", "VelmorServiceA", false},
};
// clang-format on

class StandinNames : public testing::TestWithParam<NamePair> {};

TEST_P(StandinNames, CaseFoldsAsWindowsUpperCasesCharacters)
{
    const NamePair& c = GetParam();
    ServicesFixture registry;
    registry.addService(c.first, "c:\\first\\bin\\x.exe");
    registry.addService(c.second, "c:\\second\\bin\\x.exe");
    const std::vector<std::string> expected =
        c.oneKey ? std::vector<std::string>{c.first} : std::vector<std::string>{c.first, c.second};
    std::vector<std::string> names = servicesSubkeys();
    if (!c.oneKey && names.size() == 2 && names[0] != c.first) {
        std::swap(names[0], names[1]);
    }
    EXPECT_EQ(expected, names);
}

INSTANTIATE_TEST_SUITE_P(Pairs, StandinNames, testing::ValuesIn(namePairs),
                         [](const testing::TestParamInfo<NamePair>& c) { return c.param.label; });

// By UTF-16 units, upper-cased: B (42) ^ (5E) _ (5F) \u00c9 (C9) \u0152 (152)
// \u0160 (160), and \u4e00 before \u4e9c.
TEST(StandinOrder, EnumeratesByUnitsUpperCasedAsWindowsDoes)
{
    ServicesFixture registry;
    for (const char* name : {u8"X\u00c9", u8"X\u0161", u8"X\u0153", "X^", "X_", "Xb", u8"X\u4e9c", u8"X\u4e00"}) {
        registry.addKey(name);
    }
    EXPECT_EQ(
        (std::vector<std::string>{"Xb", "X^", "X_", u8"X\u00c9", u8"X\u0153", u8"X\u0161", u8"X\u4e00", u8"X\u4e9c"}),
        servicesSubkeys());
}

// The wide function returns a string value's bytes as stored, terminator or
// not; the text ends at the NUL inside.
TEST(StandinValues, AStringIsReturnedAsStored)
{
    ServicesFixture registry;
    registry.addService("VelmorServiceA", REG_SZ, "c:\\a\\bin\\x.exe\0"s + std::string(113, 't'));
    CheckingJniEnv jni;
    EXPECT_EQ((std::vector<std::string>{"A", "C:\\A"}), callOutcome(jni, registry));
}

// A watch is signalled by the changes its filter names, as Windows' is: keys
// that come and go for REG_NOTIFY_CHANGE_NAME, values written (also in a
// subkey, when the subtree is watched) for REG_NOTIFY_CHANGE_LAST_SET.
struct WatchCase {
    const char* label;
    DWORD filter;
    bool valueChange; // a value written; else a key added
    bool signalled;
};

void PrintTo(const WatchCase& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const WatchCase watchCases[] = {
    {"NameSeesAKeyAdded", REG_NOTIFY_CHANGE_NAME, false, true},
    {"NameIgnoresAValueWritten", REG_NOTIFY_CHANGE_NAME, true, false},
    {"LastSetSeesAValueWritten", REG_NOTIFY_CHANGE_LAST_SET, true, true},
    {"LastSetIgnoresAKeyAdded", REG_NOTIFY_CHANGE_LAST_SET, false, false},
    {"BothSeeAValueWritten", REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, true, true},
};
// clang-format on

class StandinWatch : public testing::TestWithParam<WatchCase> {};

TEST_P(StandinWatch, SignalsOnlyTheChangesItsFilterNames)
{
    const WatchCase& c = GetParam();
    ServicesFixture registry;
    registry.addService("VelmorServiceA", "c:\\a\\bin\\x.exe");
    HKEY services = nullptr;
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\Services";
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const WCHAR*>(path.c_str()), 0, KEY_READ, &services));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(services, TRUE, c.filter, event, TRUE));
    if (c.valueChange) {
        registry.addService("VelmorServiceA", "c:\\b\\bin\\x.exe");
    } else {
        registry.addKey("VelmorServiceB");
    }
    EXPECT_EQ(c.signalled, WaitForSingleObject(event, 0) == WAIT_OBJECT_0);
    RegCloseKey(services);
    CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Filters, StandinWatch, testing::ValuesIn(watchCases),
                         [](const testing::TestParamInfo<WatchCase>& c) { return c.param.label; });

// Five single bytes that glibc's CP932 leaves undefined decode as Windows'.
TEST(StandinCodePage, Cp932BytesGlibcLeavesUndefinedDecodeAsWindows)
{
    ServicesFixture registry;
    ASSERT_TRUE(registry.useCodePage(932));
    const std::pair<char, WCHAR> bytes[] = {
        {'\x80', 0x0080}, {'\xa0', 0xF8F0}, {'\xfd', 0xF8F1}, {'\xfe', 0xF8F2}, {'\xff', 0xF8F3}};
    for (const auto& [byte, expected] : bytes) {
        WCHAR unit = 0;
        EXPECT_EQ(1, MultiByteToWideChar(CP_ACP, 0, &byte, 1, &unit, 1));
        EXPECT_EQ(expected, unit) << "byte " << static_cast<int>(static_cast<unsigned char>(byte));
    }
}

} // namespace
