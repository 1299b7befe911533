#include "platform/ansi_text.h"

#include "platform/nls_api.h"

#if defined(_WIN32)
static_assert(sizeof(WCHAR) == sizeof(std::uint16_t), "UTF-16 WCHAR expected on Windows");
#endif

#include <climits>

int ansiToUtf16(const char* text, std::size_t length, std::uint16_t* out, std::size_t capacity)
{
    if (length == 0) {
        return 0;
    }
    if (length > INT_MAX || capacity > INT_MAX || capacity == 0) {
        return -1;
    }
    // No flags: a byte or pair the code page leaves undefined becomes its
    // default character, as everywhere else on the system.
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), reinterpret_cast<WCHAR*>(out),
                                          static_cast<int>(capacity));
    return units > 0 ? units : -1;
}
