#include "services_fixture.h"

#include "platform/registry_types.h"
#include "utf16_text.h"

#include <winternl.h>

#include <stdexcept>
#include <string>

// Fixtures go into the machine's real registry (a scratch Wine prefix in our
// runs), so each test removes exactly the keys it added.
namespace {

const wchar_t servicesPath[] = L"SYSTEM\\CurrentControlSet\\Services";

std::wstring wide(const std::string& utf8)
{
    const std::u16string units = utf16FromUtf8(utf8);
    return std::wstring(units.begin(), units.end());
}

void check(LONG status, const char* what)
{
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
    }
}

HKEY createServiceKey(const std::wstring& name)
{
    const std::wstring path = std::wstring(servicesPath) + L"\\" + name;
    HKEY key = nullptr;
    check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
          "RegCreateKeyExW");
    return key;
}

HKEY emptyLocalMachine = nullptr;

// ntdll's registry functions, which take counted names: a NUL inside is
// part of the name.
struct NativeRegistry {
    using CreateKey = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, ULONG, UNICODE_STRING*, ULONG, ULONG*);
    using SetValueKey = LONG(NTAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, void*, ULONG);
    using KeyHandleCall = LONG(NTAPI*)(HANDLE);

    template <typename Function> static Function function(const char* name)
    {
        FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name);
        if (!found) {
            throw std::runtime_error(std::string("ntdll lacks ") + name);
        }
        return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
    }

    CreateKey createKey = function<CreateKey>("NtCreateKey");
    SetValueKey setValueKey = function<SetValueKey>("NtSetValueKey");
    KeyHandleCall deleteKey = function<KeyHandleCall>("NtDeleteKey");
    KeyHandleCall close = function<KeyHandleCall>("NtClose");
};

UNICODE_STRING counted(std::wstring& text)
{
    const auto bytes = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    return UNICODE_STRING{bytes, bytes, text.data()};
}

} // namespace

ServicesFixture::ServicesFixture() = default;

ServicesFixture::~ServicesFixture()
{
    // Clean-up is best effort: a key left over is no reason to end the run.
    try {
        restoreServicesOpen();
        if (!nativeKeys_.empty()) {
            const NativeRegistry native;
            for (void* key : nativeKeys_) {
                native.deleteKey(key);
                native.close(key);
            }
        }
        // Newest first: a subkey goes before the key above it.
        for (auto name = added_.rbegin(); name != added_.rend(); ++name) {
            const std::wstring path = std::wstring(servicesPath) + L"\\" + std::wstring(name->begin(), name->end());
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        }
    } catch (...) {
    }
}

void ServicesFixture::addServiceWithValueBytes(const std::string& name, DWORD type, const std::string& bytes)
{
    HKEY key = createServiceKey(wide(name));
    added_.push_back(utf16FromUtf8(name));
    const LONG status = RegSetValueExW(key, L"ImagePath", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    check(status, "RegSetValueExW");
}

void ServicesFixture::addService(const std::string& name, DWORD type, const std::string& imagePath)
{
    addServiceWithValueBytes(name, type, isRegistryStringType(type) ? utf16Bytes(utf16FromUtf8(imagePath)) : imagePath);
}

void ServicesFixture::addService(const std::string& name, const std::string& imagePath)
{
    addService(name, REG_SZ, std::string(imagePath.c_str(), imagePath.size() + 1));
}

void ServicesFixture::addKey(const std::string& name)
{
    RegCloseKey(createServiceKey(wide(name)));
    added_.push_back(utf16FromUtf8(name));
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
    return GetACP() == codePage;
}

unsigned ServicesFixture::ansiCodePage()
{
    return GetACP();
}

void ServicesFixture::createUntrackedKey(const std::string& name)
{
    RegCloseKey(createServiceKey(wide(name)));
}

void ServicesFixture::deleteUntrackedKey(const std::string& name)
{
    check(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(servicesPath) + L"\\" + wide(name)).c_str()),
          "RegDeleteKeyW");
}

void ServicesFixture::renameUntrackedKey(const std::string& name, const std::string& newName)
{
    HKEY services = nullptr;
    check(RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesPath, 0, KEY_ALL_ACCESS, &services), "RegOpenKeyExW");
    const LONG status = RegRenameKey(services, wide(name).c_str(), wide(newName).c_str());
    RegCloseKey(services);
    check(status, "RegRenameKey");
}

void ServicesFixture::addServiceWithNulInName(const std::string& nameUtf8, const std::string& imagePath)
{
    const NativeRegistry native;
    HKEY services = nullptr;
    check(RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesPath, 0, KEY_ALL_ACCESS, &services), "RegOpenKeyExW");
    std::wstring name = wide(nameUtf8);
    UNICODE_STRING objectName = counted(name);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = services;
    attributes.ObjectName = &objectName;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    HANDLE key = nullptr;
    const LONG created = native.createKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr);
    RegCloseKey(services);
    if (created < 0) {
        throw std::runtime_error("NtCreateKey failed: " + std::to_string(created));
    }
    nativeKeys_.push_back(key);
    std::wstring valueName = L"ImagePath";
    UNICODE_STRING countedValueName = counted(valueName);
    std::wstring text = wide(imagePath);
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const LONG set = native.setValueKey(key, &countedValueName, 0, REG_SZ, text.data(), static_cast<ULONG>(bytes));
    if (set < 0) {
        throw std::runtime_error("NtSetValueKey failed: " + std::to_string(set));
    }
}

void ServicesFixture::restoreServicesOpen()
{
    if (emptyLocalMachine) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(emptyLocalMachine);
        emptyLocalMachine = nullptr;
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\PluvenorTests\\EmptyLocalMachine");
    }
}
