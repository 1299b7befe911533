#include "platform/ansi_text.h"

// Off Windows the ANSI code page is Windows-1252, decoded as Windows decodes
// it: the five bytes it leaves undefined map to the C1 controls of equal value.
namespace {

constexpr unsigned short cp1252HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

unsigned short decodeCp1252(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? cp1252HighControls[byte - 0x80] : byte;
}

} // namespace

int ansiToUtf16(const char* text, std::size_t length, unsigned short* out, std::size_t capacity)
{
    if (length > capacity) {
        return -1;
    }
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = decodeCp1252(static_cast<unsigned char>(text[i]));
    }
    return static_cast<int>(length);
}
