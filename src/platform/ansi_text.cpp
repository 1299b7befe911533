#include "platform/ansi_text.h"

#include "platform/nls_api.h"

#if defined(_WIN32)
static_assert(sizeof(WCHAR) == sizeof(std::uint16_t), "UTF-16 WCHAR expected on Windows");
#endif

#include <climits>

namespace {

int decodeWithSystem(const char* text, int length, std::uint16_t* out, int capacity)
{
    // No flags: a byte or pair the code page leaves undefined becomes its
    // default character, as everywhere else on the system.
    return MultiByteToWideChar(CP_ACP, 0, text, length, reinterpret_cast<WCHAR*>(out), capacity);
}

} // namespace

std::size_t ansiToUtf16(const char* text, std::size_t length, std::uint16_t* out)
{
    if (length == 0) {
        return 0;
    }
    if (length <= static_cast<std::size_t>(INT_MAX)) {
        const int units = decodeWithSystem(text, static_cast<int>(length), out, static_cast<int>(length));
        if (units > 0) {
            return static_cast<std::size_t>(units);
        }
    }
    // The system refused the text as a whole (it does not, with these
    // arguments, but a value is never a reason to fail): byte by byte, with
    // the usual default character for a byte it still refuses.
    for (std::size_t i = 0; i < length; ++i) {
        if (decodeWithSystem(text + i, 1, out + i, 1) != 1) {
            out[i] = '?';
        }
    }
    return length;
}
