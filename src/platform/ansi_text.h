#pragma once

#include <cstddef>

// Converts text in the system's ANSI code page to UTF-16 code units.
// Returns the number of units written, or -1 when the text cannot be converted
// or does not fit in capacity units.
int ansiToUtf16(const char* text, std::size_t length, unsigned short* out, std::size_t capacity);
