/*
 * Redirects two registry imports of the library's module to functions that fail for one service
 * and otherwise call the real ones. The constructor fills the shared injection record and swaps
 * the import table slots; the destructor puts the saved pointers back. failingOpen notes which
 * handle belongs to the service's key, because a value query carries a handle and no path, and
 * failingQuery compares against that handle.
 */
#include "injected_failure.h"

#include "native_entry.h"
#include "utf16_text.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace {

using OpenFunction = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using QueryFunction = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);

// One injection at a time: GoogleTest runs a program's tests one by one.
struct Injection {
    InjectedServiceFailure::Call call;
    std::wstring path;
    LONG error = ERROR_SUCCESS;
    HKEY openedKey = nullptr; // the service's key, as the library last opened it
    OpenFunction open = nullptr;
    QueryFunction query = nullptr;
};
Injection injection;

LONG WINAPI failingOpen(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    // Registry key names ignore case, so this comparison does too. subKey may be null, which
    // _wcsicmp does not accept.
    const bool target = subKey && _wcsicmp(subKey, injection.path.c_str()) == 0;
    if (target && injection.call == InjectedServiceFailure::Call::openKey) {
        return injection.error;
    }
    const LONG status = injection.open(root, subKey, options, access, result);
    if (status == ERROR_SUCCESS) {
        if (target) {
            injection.openedKey = *result;
        } else if (*result == injection.openedKey) {
            // The handle's value came back for another key.
            injection.openedKey = nullptr;
        }
    }
    return status;
}

LONG WINAPI failingQuery(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    // openedKey is null until the target has been opened, so the first test keeps a null key from
    // matching it.
    if (key && key == injection.openedKey && injection.call == InjectedServiceFailure::Call::queryImagePath) {
        return injection.error;
    }
    return injection.query(key, valueName, reserved, type, data, size);
}

// The import address table slot through which module calls dll!function.
void** importSlot(HMODULE module, const char* dll, const char* function)
{
    // A module handle is the address the image is mapped at; the header offsets below count from
    // it.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptors end with a zeroed one. If the function is not under the first descriptor for
    // dll, the search goes on to later ones.
    for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) {
            continue;
        }
        // The loader overwrites FirstThunk's table with addresses, while OriginalFirstThunk's
        // keeps the names. Both run in the same order, so the name at index 3 belongs to the slot
        // at index 3.
        const DWORD lookup = descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + lookup);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    throw std::runtime_error(std::string("the library does not import ") + function);
}

// Writes replacement into the slot; returns what was there.
void* exchangeSlot(void** slot, void* replacement)
{
    // The page holding the slot may be read-only, so it is made writable for the store and then
    // given its former protection back.
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        throw std::runtime_error("VirtualProtect failed");
    }
    void* previous = *slot;
    *slot = replacement;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return previous;
}

void** openSlot()
{
    return importSlot(libraryModule(), "advapi32.dll", "RegOpenKeyExW");
}

void** querySlot()
{
    return importSlot(libraryModule(), "advapi32.dll", "RegQueryValueExW");
}

} // namespace

InjectedServiceFailure::InjectedServiceFailure(Call call, const std::string& serviceName, std::int32_t errorCode)
    : call_(call), path_("SYSTEM\\CurrentControlSet\\Services\\" + serviceName)
{
    const std::u16string path = utf16FromUtf8(path_);
    // What the replacements compare against is set before the slots lead to them.
    injection.call = call_;
    injection.path.assign(path.begin(), path.end());
    injection.error = errorCode;
    injection.openedKey = nullptr;
    injection.open = reinterpret_cast<OpenFunction>(exchangeSlot(openSlot(), reinterpret_cast<void*>(&failingOpen)));
    injection.query =
        reinterpret_cast<QueryFunction>(exchangeSlot(querySlot(), reinterpret_cast<void*>(&failingQuery)));
}

InjectedServiceFailure::~InjectedServiceFailure()
{
    exchangeSlot(openSlot(), reinterpret_cast<void*>(injection.open));
    exchangeSlot(querySlot(), reinterpret_cast<void*>(injection.query));
}
