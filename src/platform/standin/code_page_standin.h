#pragma once

// Inside the stand-in only.

#include "platform/standin/windows_types_standin.h"

#include <cstddef>
#include <vector>

// Back to Windows-1252, for standinReset.
void resetStandinCodePage();

// UTF-8 text (the control API's) as UTF-16, as MultiByteToWideChar(CP_UTF8) gives it.
std::vector<WCHAR> standinUtf16FromUtf8(const char* text, std::size_t length);
