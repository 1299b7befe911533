/*
 * Decodes bytes of the system's ANSI code page into UTF-16 through MultiByteToWideChar, giving the
 * unit count, or -1 on failure.
 */
#include "platform/ansi_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>

static_assert(sizeof(wchar_t) == sizeof(unsigned short), "UTF-16 wchar_t expected on Windows");

int ansiToUtf16(const char* text, std::size_t length, unsigned short* out, std::size_t capacity)
{
    // MultiByteToWideChar fails on a length of 0, so empty text is answered here.
    if (length == 0) {
        return 0;
    }
    if (length > INT_MAX || capacity > INT_MAX) {
        return -1;
    }
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), reinterpret_cast<wchar_t*>(out),
                                          static_cast<int>(capacity));
    return units > 0 ? units : -1;
}
