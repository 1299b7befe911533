#pragma once

// The code-page conversion the library expects of kernel32, served off
// Windows by the stand-in with a code page that tests choose
// (registry_standin_control.h). Windows-1252 until told otherwise.

#include "platform/standin/standin_export.h"
#include "platform/standin/windows_types_standin.h"

#include <cstdint>

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD LOCALE_INVARIANT = 0x007F;
inline constexpr DWORD LCMAP_UPPERCASE = 0x00000200;

extern "C" {
STANDIN_API UINT GetACP();
// As Windows has it, for CP_ACP, CP_UTF8 or one of the stand-in's ANSI code
// pages: length bytes (length > 0) to at most capacity units;
// returns the units written, or with capacity 0 the units needed; 0 on failure,
// and with MB_ERR_INVALID_CHARS for a byte or pair the code page leaves
// undefined.
STANDIN_API int MultiByteToWideChar(UINT codePage, std::uint32_t flags, const char* text, int length, WCHAR* out,
                                    int capacity);
// Only LCMAP_UPPERCASE, unit for unit, with the simple Unicode upper case
// that Windows' case table holds; returns the units written, 0 on failure.
STANDIN_API int LCMapStringW(DWORD locale, DWORD flags, const WCHAR* text, int length, WCHAR* out, int capacity);
}
