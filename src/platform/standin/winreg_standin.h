#pragma once

// The registry types, constants and functions that the service scan uses, as
// this library expects them of advapi32. The stand-in serves them from an
// in-memory HKEY_LOCAL_MACHINE filled through registry_standin_control.h.

#include "platform/standin/standin_export.h"
#include "platform/standin/windows_types_standin.h"

#include <cstdint>

using REGSAM = DWORD;
using HKEY = struct StandinKey*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// A sentinel handle value, as Windows has it; never dereferenced.
// NOLINTNEXTLINE(misc-misplaced-const,performance-no-int-to-ptr)
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002U));

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_RETRY = 1237;
inline constexpr LONG ERROR_NO_SYSTEM_RESOURCES = 1450;
inline constexpr LONG ERROR_NOT_ENOUGH_QUOTA = 1816;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;

inline constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;
inline constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

extern "C" {
STANDIN_API LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, REGSAM access, HKEY* result);
// nameLength: the buffer's capacity in characters, the terminator's place
// included; on success the name's length without it.
STANDIN_API LONG RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* reserved, WCHAR* className,
                               DWORD* classLength, FILETIME* lastWriteTime);
// The value's bytes exactly as stored, terminated or not; dataSize in bytes.
STANDIN_API LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                  DWORD* dataSize);
STANDIN_API LONG RegCloseKey(HKEY key);
// Only asynchronous watches of subkey names. Adding or deleting a subkey
// signals watches on its parent, and watches on the parent's ancestors that
// cover the subtree; renaming a key signals watches on that key and subtree
// watches above it, but not a parent's watch of itself alone (as Wine does).
// Each watch signals once; closing the key signals it too.
STANDIN_API LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event,
                                         BOOL asynchronous);
}
