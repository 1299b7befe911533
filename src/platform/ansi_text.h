#pragma once

#include <cstddef>
#include <cstdint>

// Decodes bytes in the system's ANSI code page (one- or two-byte) to UTF-16,
// as Windows decodes them without MB_ERR_INVALID_CHARS: a byte or pair the
// code page leaves undefined becomes its replacement. out must hold length
// units (no ANSI code page gives more units than bytes). Never fails;
// returns the units written.
std::size_t ansiToUtf16(const char* text, std::size_t length, std::uint16_t* out);
