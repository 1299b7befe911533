#pragma once

// The Windows base types that the stand-in's functions take, as Windows
// defines their sizes.

#include <cstdint>

using LONG = std::int32_t;
using DWORD = std::uint32_t;
using ULONGLONG = std::uint64_t;
using UINT = std::uint32_t;
using BOOL = int;
using BYTE = unsigned char;
using WCHAR = std::uint16_t;
using HANDLE = struct StandinEvent*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
