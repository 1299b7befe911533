#pragma once

#include <cstddef>
#include <cstdint>

// Decodes text in the system's ANSI code page (one- or two-byte) to UTF-16.
// Returns the number of units written, or -1 when the text cannot be
// converted or does not fit in capacity units. Empty text gives 0.
int ansiToUtf16(const char* text, std::size_t length, std::uint16_t* out, std::size_t capacity);
