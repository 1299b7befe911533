#pragma once

// The event and clock functions the library expects of kernel32; the
// stand-in's registry signals these events when a watched key changes as the
// watch's filter asks (subkeys, values).

#include "platform/standin/standin_export.h"
#include "platform/standin/windows_types_standin.h"

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

extern "C" {
// Only unnamed auto-reset events without security attributes.
STANDIN_API HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, const WCHAR* name);
// Only a zero timeout: whether the event is signalled (and, for an
// auto-reset event, takes the signal).
STANDIN_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
STANDIN_API BOOL CloseHandle(HANDLE handle);
// Milliseconds on a steady clock, wrapping at 2^32 as Windows' does; a test
// may hold and move it (registry_standin_control.h).
STANDIN_API DWORD GetTickCount();
}
