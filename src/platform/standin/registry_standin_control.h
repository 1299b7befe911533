#pragma once

// How tests and the demo fill the stand-in registry. Paths and names are
// UTF-8, relative to HKEY_LOCAL_MACHINE, components separated by a
// backslash, matched as Windows matches key names. Value data is stored as
// given: text values as UTF-16LE, as Windows stores them.

#include "platform/standin/standin_export.h"

#include <cstddef>
#include <cstdint>

extern "C" {
// HKEY_LOCAL_MACHINE holds only an empty SYSTEM\CurrentControlSet\Services,
// as at start; clears every injected failure (of events too), makes the
// ANSI code page Windows-1252 again and lets GetTickCount follow the steady
// clock.
STANDIN_API void standinReset();
// Creates the key and any missing parents; returns 0 or a registry error
// code (a name longer than 255 characters is refused, as Windows refuses it).
STANDIN_API std::int32_t standinCreateKey(const char* path);
// Creates a subkey of parentPath whose name is exactly these UTF-8 bytes,
// NULs included (as the native API can), with one value; or sets that value.
STANDIN_API std::int32_t standinCreateKeyWithValueBytes(const char* parentPath, const char* name,
                                                        std::size_t nameLength, const char* valueName,
                                                        std::uint32_t type, const unsigned char* data,
                                                        std::size_t size);
// Deletes a key that has no subkeys; handles still open on it then answer
// ERROR_KEY_DELETED, as Windows' do.
STANDIN_API std::int32_t standinDeleteKey(const char* path);
// Renames the key at path (its subkeys go with it), as RegRenameKey does.
STANDIN_API std::int32_t standinRenameKey(const char* path, const char* newName);
// Creates or replaces a value of the key, which must exist; bytes are stored as given.
STANDIN_API std::int32_t standinSetValue(const char* path, const char* valueName, std::uint32_t type,
                                         const unsigned char* data, std::size_t size);
// From now on, opening path fails with errorCode; 0 makes it open again.
STANDIN_API void standinFailOpen(const char* path, std::int32_t errorCode);
// From now on, opening path asking for any right beyond rights fails with
// ERROR_ACCESS_DENIED, as for a key whose security grants only those; 0
// takes the limit away.
STANDIN_API void standinGrantOnly(const char* path, std::uint32_t rights);
// From now on, enumerating a subkey at index fails with errorCode; 0 undoes it.
STANDIN_API void standinFailEnumeration(std::uint32_t index, std::int32_t errorCode);
// From now on, querying a value of the key at path fails with errorCode; 0 undoes it.
STANDIN_API void standinFailQuery(const char* path, std::int32_t errorCode);
// From now on, the n-th call (1 is the next) of RegOpenKeyExW, RegEnumKeyExW,
// RegQueryValueExW or RegNotifyChangeKeyValue fails with errorCode; n 0 fails none.
STANDIN_API void standinFailCall(std::uint32_t n, std::int32_t errorCode);
// Those calls made since standinFailCall or standinReset.
STANDIN_API std::uint32_t standinCallCount();
// Called at the start of every RegEnumKeyExW, outside the registry's lock,
// so that a test can add or delete keys during a walk; null removes it.
using StandinEnumerationHook = void (*)(std::uint32_t index, void* context);
STANDIN_API void standinSetEnumerationHook(StandinEnumerationHook hook, void* context);
// From now on GetTickCount answers ticks, and moves only by
// standinAdvanceTickCount (wrapping as Windows' count does), until standinReset.
STANDIN_API void standinHoldTickCount(std::uint32_t ticks);
STANDIN_API void standinAdvanceTickCount(std::uint32_t milliseconds);
// Called at the start of every RegQueryValueExW, outside the registry's lock,
// so that a test can change a value between the queries of one read; null
// removes it.
using StandinQueryHook = void (*)(void* context);
STANDIN_API void standinSetQueryHook(StandinQueryHook hook, void* context);
// Registry handles opened and not yet closed, across all threads.
STANDIN_API std::size_t standinOpenHandleCount();
// Events created and not yet closed, across all threads.
STANDIN_API std::size_t standinOpenEventCount();
// From now on CreateEventW fails, as when the system is out of resources,
// until called with 0 or standinReset.
STANDIN_API void standinFailEventCreation(int fail);
// The ANSI code page that MultiByteToWideChar(CP_ACP) decodes values that
// are not text with: 1252, 932,
// 936, 949 or 950. Returns 0, or ERROR_INVALID_PARAMETER for any other.
STANDIN_API std::int32_t standinSetAnsiCodePage(std::uint32_t codePage);

// The same as their UTF-8 namesakes, with paths and names as UTF-16 code
// units, each kept as it is (a lone surrogate too), the way Java holds text.
STANDIN_API std::int32_t standinCreateKeyUtf16(const char16_t* path, std::size_t length);
STANDIN_API std::int32_t standinDeleteKeyUtf16(const char16_t* path, std::size_t length);
STANDIN_API std::int32_t standinSetValueUtf16(const char16_t* path, std::size_t pathLength, const char16_t* valueName,
                                              std::size_t valueNameLength, std::uint32_t type,
                                              const unsigned char* data, std::size_t size);
STANDIN_API void standinFailOpenUtf16(const char16_t* path, std::size_t length, std::int32_t errorCode);
}
