/*
 * Creates, fills and deletes keys in the real registry and keeps enough state to undo that. Keys
 * made by path go through the Win32 calls and are noted in made_ when new; keys whose names hold a
 * NUL go through ntdll and stay open in nativeKeys_. The whole of HKEY_LOCAL_MACHINE can also be
 * redirected to an empty key. removeAll, which the destructor runs too, ends the redirection first
 * and then deletes what was noted. mutex_ guards the two lists and the redirection handle, not the
 * registry calls of createKey, setValue and deleteKey.
 */
#include "windows_registry.h"

#include <winternl.h>

#include <algorithm>
#include <stdexcept>

namespace {

const wchar_t emptyLocalMachinePath[] = L"Software\\PluvenorTests\\EmptyLocalMachine";

// ntdll's registry functions, which take counted names: a NUL inside is
// part of the name.
struct NativeRegistry {
    using CreateKey = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, ULONG, UNICODE_STRING*, ULONG, ULONG*);
    using SetValueKey = LONG(NTAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, void*, ULONG);
    using KeyHandleCall = LONG(NTAPI*)(HANDLE);

    // Looks an export up by name at run time and throws if it is absent, so a constructed
    // NativeRegistry has every pointer set.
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

// The result points into text, which must outlive it and keep its size. Lengths are in bytes
// without a terminator: L"ImagePath" gives 18.
UNICODE_STRING counted(std::wstring& text)
{
    const auto bytes = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    return UNICODE_STRING{bytes, bytes, text.data()};
}

} // namespace

// Lengths are passed, so a NUL inside a path is compared like any other character; TRUE ignores
// case.
bool WindowsRegistry::sameKey(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

WindowsRegistry::~WindowsRegistry()
{
    // Best effort: a key left over is no reason to end the run.
    try {
        // NativeRegistry's constructor can throw, and an exception that left a destructor would
        // end the process.
        removeAll();
    } catch (...) {
    }
}

LONG WindowsRegistry::createKey(const std::wstring& path)
{
    // Windows refuses a key name longer than 255 characters; Wine takes 256.
    // A fixture makes only keys that Windows can hold.
    constexpr std::size_t maxKeyNameLength = 255;
    // Checks each part between backslashes. For a\bc, size 4, the parts are 0 to 1 and 2 to 4; min
    // turns a failed find into the size, so start becomes 5 and the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        if (end - start > maxKeyNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        start = end + 1;
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegCloseKey(key);
    // A key that was there before is not noted, so removeAll leaves it alone.
    if (disposition == REG_CREATED_NEW_KEY) {
        std::lock_guard<std::mutex> lock(mutex_);
        made_.push_back(path);
    }
    return ERROR_SUCCESS;
}

LONG WindowsRegistry::setValue(const std::wstring& path, const std::wstring& valueName, DWORD type, const void* data,
                               DWORD size)
{
    // Going through createKey applies the name limit and notes a new key for removal.
    if (const LONG created = createKey(path); created != ERROR_SUCCESS) {
        return created;
    }
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status;
}

LONG WindowsRegistry::deleteKey(const std::wstring& path)
{
    const LONG status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    if (status == ERROR_SUCCESS) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Forgotten under any spelling of its case, so removeAll will not delete a key that
        // something else makes at this path later.
        made_.erase(std::remove_if(made_.begin(), made_.end(),
                                   [&path](const std::wstring& made) { return sameKey(made, path); }),
                    made_.end());
    }
    return status;
}

LONG WindowsRegistry::createServiceWithNulInName(const std::wstring& name, const std::wstring& imagePath)
{
    const NativeRegistry native;
    HKEY services = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesPath, 0, KEY_ALL_ACCESS, &services);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    std::wstring keyName = name;
    UNICODE_STRING objectName = counted(keyName);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    // The name is relative to the open Services key, so it carries no path.
    attributes.RootDirectory = services;
    attributes.ObjectName = &objectName;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    HANDLE key = nullptr;
    status = native.createKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr);
    RegCloseKey(services);
    // These calls return an NTSTATUS, where negative means failure; that value is handed back as
    // it is, not as a Win32 error.
    if (status < 0) {
        return status;
    }
    {
        // Kept before the value is set, so that removeAll still deletes the key if setValueKey
        // fails.
        std::lock_guard<std::mutex> lock(mutex_);
        nativeKeys_.push_back(key);
    }
    std::wstring valueName = L"ImagePath";
    UNICODE_STRING countedValueName = counted(valueName);
    std::wstring text = imagePath;
    // Counts the terminator: a path of 2 characters is stored as 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    status = native.setValueKey(key, &countedValueName, 0, REG_SZ, text.data(), static_cast<ULONG>(bytes));
    return status < 0 ? status : ERROR_SUCCESS;
}

LONG WindowsRegistry::emptyLocalMachine()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (emptyLocalMachine_) {
        return ERROR_SUCCESS;
    }
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, emptyLocalMachinePath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &emptyLocalMachine_, nullptr);
    if (status == ERROR_SUCCESS) {
        // From here on, this process's calls on HKEY_LOCAL_MACHINE land in the empty key,
        // createKey's and deleteKey's included.
        status = RegOverridePredefKey(HKEY_LOCAL_MACHINE, emptyLocalMachine_);
    }
    return status;
}

void WindowsRegistry::restoreLocalMachine()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (emptyLocalMachine_) {
        // A null key ends the redirection. It goes first, so that HKEY_LOCAL_MACHINE no longer
        // refers to the key closed and deleted below.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(emptyLocalMachine_);
        emptyLocalMachine_ = nullptr;
        RegDeleteKeyW(HKEY_CURRENT_USER, emptyLocalMachinePath);
    }
}

void WindowsRegistry::removeAll()
{
    // Must come first: the paths in made_ would otherwise be looked up in the empty key. It also
    // takes mutex_ itself, which is not recursive, so it has to run before the lock below.
    restoreLocalMachine();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!nativeKeys_.empty()) {
        const NativeRegistry native;
        for (HANDLE key : nativeKeys_) {
            // NtDeleteKey works on an open handle, which is why these were kept; the handle still
            // has to be closed afterwards.
            native.deleteKey(key);
            native.close(key);
        }
        nativeKeys_.clear();
    }
    // Newest first, so that a subkey goes before the key above it.
    for (auto path = made_.rbegin(); path != made_.rend(); ++path) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path->c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path->c_str());
    }
    made_.clear();
}
