/*
 * Turns UTF-8 fixture text into UTF-16 units, and units into little-endian bytes.
 */
#include "utf16_text.h"

#include "platform/nls_api.h"

std::u16string utf16FromUtf8(const std::string& text)
{
    // MultiByteToWideChar rejects a length of zero, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units > 0 ? units : 0), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, reinterpret_cast<WCHAR*>(wide.data()), units);
    return wide;
}

std::string utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text) {
        // Low byte first: u'A', 0x0041, gives 41 then 00.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
