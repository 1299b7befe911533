// The stand-in compares, orders and reads as Windows' registry does, so that
// what the library does against it is what it does on Windows.

#include "checking_jni_env.h"
#include "native_entry.h"
#include "platform/registry_api.h"
#include "platform/standin/registry_standin_control.h"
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
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services) != 0) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char name[128];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(services, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(services);
    return names;
}

struct NamePair {
    const char* label;
    unsigned codePage;
    const char* first;  // code-page bytes
    const char* second; // the same letters in another case, or not
    bool oneKey;
};

void PrintTo(const NamePair& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const NamePair namePairs[] = {
    {"EAcute", 1252, "VelmorService\xe9", "VelmorService\xc9", true},
    {"NTilde", 1252, "VelmorQMXServiceW\xdc\x9f\xf1" "A", "VelMorqmXsERViceW\xdc\x9f\xd1" "A", true},
    {"OeLigature", 1252, "VelmorService\x9c", "VelmorService\x8c", true},
    {"SharpSIsNotSs", 1252, "VelmorService\xdf", "VelmorServiceSS", false},
    {"Cp932Alpha", 932, "VelmorService\x83\xbf", "VelmorService\x83\x9f", true},
    {"Cp932FullwidthA", 932, "VelmorService\x82\x81", "VelmorService\x82\x60", true},
};
// clang-format on

class StandinNames : public testing::TestWithParam<NamePair> {};

TEST_P(StandinNames, CaseFoldsAsWindowsUpperCasesCharacters)
{
    const NamePair& c = GetParam();
    ServicesFixture registry;
    ASSERT_TRUE(registry.useCodePage(c.codePage));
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

struct OrderCase {
    const char* label;
    unsigned codePage;
    std::vector<std::string> added;       // code-page bytes
    std::vector<std::string> enumerated;  // in the order Windows gives them
};

void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.label;
}

// By characters, upper-cased: B (42) ^ (5E) _ (5F) É (C9) Œ (152) Š (160);
// 一 (4E00) before 亜 (4E9C), whose code-page bytes sort the other way.
const OrderCase orderCases[] = {
    {"Cp1252", 1252, {"X\xc9", "X\x8a", "X\x8c", "X^", "X_", "XB"}, {"XB", "X^", "X_", "X\xc9", "X\x8c", "X\x8a"}},
    {"Cp932", 932, {"X\x88\x9f", "X\x88\xea"}, {"X\x88\xea", "X\x88\x9f"}},
};

class StandinOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(StandinOrder, EnumeratesByCharactersUpperCasedAsWindowsDoes)
{
    const OrderCase& c = GetParam();
    ServicesFixture registry;
    ASSERT_TRUE(registry.useCodePage(c.codePage));
    for (const std::string& name : c.added) {
        registry.addKey(name);
    }
    EXPECT_EQ(c.enumerated, servicesSubkeys());
}

INSTANTIATE_TEST_SUITE_P(CodePages, StandinOrder, testing::ValuesIn(orderCases),
                         [](const testing::TestParamInfo<OrderCase>& c) { return c.param.label; });

// Wine returns a string value without terminator whole when the buffer holds
// exactly its bytes; the text ends at the NUL inside.
TEST(StandinValues, AnUnterminatedStringFillingTheBufferIsReturnedWhole)
{
    ServicesFixture registry;
    registry.addService("VelmorServiceA", REG_SZ, "c:\\a\\bin\\x.exe\0"s + std::string(113, 't'));
    CheckingJniEnv jni;
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
    ASSERT_NE(nullptr, result) << jni.pendingException()->message;
    EXPECT_EQ((std::vector<std::string>{"A", "C:\\A"}), CheckingJniEnv::strings(result));
}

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
