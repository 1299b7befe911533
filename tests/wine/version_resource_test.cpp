// The version resource of the built DLL, read the way Windows' file
// properties and MSI's file-versioning rules read it.

#include "expected_commit.h"
#include "loaded_library.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text) {
        out += static_cast<char>(*text);
    }
    return out;
}

TEST(VersionResource, CarriesTheProjectVersionAndNames)
{
    const std::wstring dll = besideThisProgram(L"pluvenor.dll");
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &handle);
    ASSERT_NE(0u, size) << "no version resource: " << GetLastError();
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(dll.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
    const auto part = [](DWORD pair, int high) { return std::to_string(high != 0 ? pair >> 16U : pair & 0xFFFFU); };
    const std::string fixedVersion =
        part(fixed->dwFileVersionMS, 1) + "." + part(fixed->dwFileVersionMS, 0) + "." + part(fixed->dwFileVersionLS, 1);
    EXPECT_EQ(PLUVENOR_VERSION, fixedVersion);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    constexpr DWORD fileTypeDll = 2; // VFT_DLL, whose mingw macro tidy reads as a lower-case 2l
    EXPECT_EQ(fileTypeDll, fixed->dwFileType);

    const std::pair<const wchar_t*, std::string> strings[] = {
        {L"FileVersion", PLUVENOR_VERSION},
        {L"OriginalFilename", "pluvenor.dll"},
        {L"InternalName", "pluvenor"},
        {L"ProductName", "pluvenor"},
    };
    for (const auto& [name, expected] : strings) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT valueLength = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &valueLength))
            << narrow(name);
        EXPECT_EQ(expected, narrow(value)) << narrow(name);
    }
    // The commit built, where Explorer and PowerShell show it.
    wchar_t* product = nullptr;
    UINT productLength = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&product), &productLength));
    // The commit this tree is, as git tells it: a build of another state,
    // clean or not, names the wrong one.
    EXPECT_EQ(PLUVENOR_VERSION "+" PLUVENOR_EXPECTED_COMMIT, narrow(product));
    wchar_t* description = nullptr;
    UINT descriptionLength = 0;
    EXPECT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileDescription",
                               reinterpret_cast<void**>(&description), &descriptionLength));
    wchar_t* company = nullptr;
    UINT companyLength = 0;
    EXPECT_FALSE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\CompanyName",
                                reinterpret_cast<void**>(&company), &companyLength));
}

} // namespace
