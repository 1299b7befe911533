/*
 * Creates and removes service keys through the Windows registry API. Names and string values are
 * converted from code-page bytes to UTF-16, while values of other types are stored byte for byte.
 * Tracked names are kept in a list that the destructor works through. Making the Services key
 * unavailable redirects HKEY_LOCAL_MACHINE for the whole process, and the destructor undoes that
 * before it deletes, or it would look for the keys in the empty replacement.
 */
#include "services_fixture.h"

#include <stdexcept>
#include <string>

// Fixtures go into the machine's real registry (a scratch Wine prefix in our
// runs), so each test removes exactly the keys it added.
namespace {

const wchar_t servicesPath[] = L"SYSTEM\\CurrentControlSet\\Services";

// Fixture texts are code-page bytes, written through the W functions so that
// what the library reads back depends only on the system's code page.
std::wstring wide(const std::string& bytes, unsigned codePage)
{
    // MultiByteToWideChar reports an error for a length of zero, so empty text never reaches it.
    if (bytes.empty()) {
        return {};
    }
    // The first call only measures and the second converts. Because the length is passed, NULs
    // inside the text are kept and no terminator is added.
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), units);
    return text;
}

void check(LONG status, const char* what)
{
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
    }
}

bool isStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// RegCreateKeyExW opens a key that already exists, so adding a service again overwrites its
// ImagePath. The caller must close the returned handle.
HKEY createServiceKey(const std::wstring& name)
{
    const std::wstring path = std::wstring(servicesPath) + L"\\" + name;
    HKEY key = nullptr;
    check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
          "RegCreateKeyExW");
    return key;
}

HKEY emptyLocalMachine = nullptr;

} // namespace

ServicesFixture::ServicesFixture() = default;

ServicesFixture::~ServicesFixture()
{
    if (emptyLocalMachine) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(emptyLocalMachine);
        emptyLocalMachine = nullptr;
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\PluvenorTests\\EmptyLocalMachine");
    }
    // Results are ignored: a name added twice is listed twice, and its second deletion finds
    // nothing.
    for (const std::string& name : added_) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(servicesPath) + L"\\" + wide(name, codePage_)).c_str());
    }
}

void ServicesFixture::addService(const std::string& name, DWORD type, const std::string& imagePathBytes)
{
    HKEY key = createServiceKey(wide(name, codePage_));
    // Recorded before the write is checked, so the key is removed even if check() throws.
    added_.push_back(name);
    LONG status = ERROR_SUCCESS;
    if (isStringType(type)) {
        const std::wstring text = wide(imagePathBytes, codePage_);
        status = RegSetValueExW(key, L"ImagePath", 0, type, reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    } else {
        status = RegSetValueExW(key, L"ImagePath", 0, type, reinterpret_cast<const BYTE*>(imagePathBytes.data()),
                                static_cast<DWORD>(imagePathBytes.size()));
    }
    RegCloseKey(key);
    check(status, "RegSetValueExW");
}

void ServicesFixture::addService(const std::string& name, const std::string& imagePath)
{
    // One more than size() takes in the terminator: "a" is stored as two units.
    addService(name, REG_SZ, std::string(imagePath.c_str(), imagePath.size() + 1));
}

void ServicesFixture::addKey(const std::string& name)
{
    RegCloseKey(createServiceKey(wide(name, codePage_)));
    added_.push_back(name);
}

LONG ServicesFixture::failServicesOpen()
{
    // Point this process's HKEY_LOCAL_MACHINE at an empty key: the Services
    // key is then not found, as on a machine whose registry cannot be read.
    check(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\PluvenorTests\\EmptyLocalMachine", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &emptyLocalMachine, nullptr),
          "RegCreateKeyExW");
    check(RegOverridePredefKey(HKEY_LOCAL_MACHINE, emptyLocalMachine), "RegOverridePredefKey");
    return ERROR_FILE_NOT_FOUND;
}

long ServicesFixture::openHandleCount() const
{
    return -1;
}

bool ServicesFixture::useCodePage(unsigned codePage)
{
    // Set this before adding keys, because the destructor converts the names with the latest
    // value.
    codePage_ = codePage;
    // The process's code page is only compared, not changed; on false, tests skip.
    return GetACP() == codePage;
}

unsigned ServicesFixture::ansiCodePage()
{
    return GetACP();
}

// The destructor does not know this key, so the caller has to remove it with deleteUntrackedKey.
void ServicesFixture::createUntrackedKey(const std::string& name)
{
    RegCloseKey(createServiceKey(wide(name, 1252)));
}

void ServicesFixture::deleteUntrackedKey(const std::string& name)
{
    check(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(servicesPath) + L"\\" + wide(name, 1252)).c_str()),
          "RegDeleteKeyW");
}
