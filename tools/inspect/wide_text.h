#pragma once

// Windows only: code-page bytes as UTF-16, for showing what a code page
// makes of a value's bytes.

#include "platform/nls_api.h"

#include <string>

inline std::wstring wideFromCodePage(const char* bytes, std::size_t size, unsigned codePage)
{
    if (size == 0) {
        return {};
    }
    const int units = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), text.data(), units);
    return text;
}
