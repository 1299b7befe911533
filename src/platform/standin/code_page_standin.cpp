#include "platform/standin/code_page_standin.h"
#include "platform/standin/registry_standin_control.h"
#include "platform/standin/winnls_standin.h"
#include "platform/standin/winreg_standin.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <vector>
#include <wctype.h>

// Windows-1252 is decoded from a table, as Windows decodes it (glibc rejects
// the five bytes it leaves undefined; Windows maps them to C1 controls). The
// two-byte code pages come from glibc's iconv; a byte or pair the code page
// does not define becomes the code page's default character, as Windows
// does without MB_ERR_INVALID_CHARS, and fails the call with it.
namespace {

constexpr UINT windows1252 = 1252;

std::atomic<UINT> ansiCodePage{windows1252};

constexpr WCHAR cp1252HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct DoubleByteCodePage {
    const char* iconvName;
    UINT number;
    WCHAR defaultCharacter;
};

constexpr DoubleByteCodePage doubleByteCodePages[4] = {
    {"CP932", 932, 0x30FB},
    {"CP936", 936, '?'},
    {"CP949", 949, '?'},
    {"CP950", 950, '?'},
};

const DoubleByteCodePage* doubleByteCodePage(UINT number)
{
    for (const DoubleByteCodePage& codePage : doubleByteCodePages) {
        if (codePage.number == number) {
            return &codePage;
        }
    }
    return nullptr;
}

// iconv_open's failure value, (iconv_t)-1.
iconv_t failedConverter()
{
    return reinterpret_cast<iconv_t>(~std::uintptr_t{0}); // NOLINT(performance-no-int-to-ptr)
}

enum class Decoded { character, incomplete, invalid };

// Decodes exactly these bytes as one character, or says why not.
Decoded decodeOne(iconv_t converter, const char* bytes, std::size_t count, WCHAR& unit)
{
    char16_t units[2];
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = count;
    char* out = reinterpret_cast<char*>(units);
    std::size_t outLeft = sizeof units;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    if (result == static_cast<std::size_t>(-1)) {
        return errno == EINVAL ? Decoded::incomplete : Decoded::invalid;
    }
    if (inLeft != 0 || outLeft != sizeof units - sizeof(char16_t)) {
        return Decoded::invalid;
    }
    unit = static_cast<WCHAR>(units[0]);
    return Decoded::character;
}

// Single bytes that glibc's tables leave undefined and Windows maps (Wine,
// whose tables come from Microsoft's, gives the same). Those mapped only as
// a best fit are refused under MB_ERR_INVALID_CHARS.
struct WindowsSingleByte {
    UINT codePage;
    unsigned char byte;
    WCHAR unit;
    bool bestFit;
};

constexpr WindowsSingleByte windowsSingleBytes[] = {
    {932, 0x80, 0x0080, false}, {932, 0xA0, 0xF8F0, true}, {932, 0xFD, 0xF8F1, true},
    {932, 0xFE, 0xF8F2, true},  {932, 0xFF, 0xF8F3, true}, {936, 0xFF, 0xF8F5, true},
    {949, 0x80, 0x0080, false}, {949, 0xFF, 0xF8F7, true}, {950, 0xFF, 0xF8F8, true},
};

const WindowsSingleByte* windowsSingleByte(UINT codePage, unsigned char byte)
{
    for (const WindowsSingleByte& single : windowsSingleBytes) {
        if (single.codePage == codePage && single.byte == byte) {
            return &single;
        }
    }
    return nullptr;
}

// Windows' lead bytes, which take the next byte with them whether the pair
// is defined or not; glibc knows fewer (not CP949's user-defined rows).
bool windowsLeadByte(UINT codePage, unsigned char byte)
{
    if (codePage == 932) {
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    }
    return byte >= 0x81 && byte <= 0xFE;
}

// Whether every byte and pair was defined; the undefined ones are
// decoded to the code page's default character. Pairs of the user-defined
// rows, which Windows maps to private-use characters, are taken as undefined.
bool decodeDoubleByte(const DoubleByteCodePage& codePage, const char* text, std::size_t length,
                      std::vector<WCHAR>& units, bool& allDefined)
{
    iconv_t converter = iconv_open("UTF-16LE", codePage.iconvName);
    if (converter == failedConverter()) {
        return false;
    }
    for (std::size_t i = 0; i < length;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        WCHAR unit = codePage.defaultCharacter;
        std::size_t taken = 1;
        if (const WindowsSingleByte* single = windowsSingleByte(codePage.number, byte)) {
            unit = single->unit;
            allDefined = allDefined && !single->bestFit;
        } else if (windowsLeadByte(codePage.number, byte)) {
            if (i + 1 < length && text[i + 1] != '\0') {
                taken = 2;
            }
            if (taken != 2 || decodeOne(converter, text + i, 2, unit) != Decoded::character) {
                unit = codePage.defaultCharacter;
                allDefined = false;
            }
        } else if (decodeOne(converter, text + i, 1, unit) != Decoded::character) {
            unit = codePage.defaultCharacter;
            allDefined = false;
        }
        units.push_back(unit);
        i += taken;
    }
    iconv_close(converter);
    return true;
}

// As Windows decodes it: a malformed sequence becomes U+FFFD, a character
// beyond the BMP a surrogate pair.
void decodeUtf8(const char* text, std::size_t length, std::vector<WCHAR>& units, bool& allDefined)
{
    for (std::size_t i = 0; i < length;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t extra = lead < 0x80                   ? 0
                                  : lead >= 0xF0 && lead < 0xF5 ? 3
                                  : lead >= 0xE0                ? 2
                                  : lead >= 0xC2                ? 1
                                                                : 4;
        std::uint32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1Fu : extra == 2 ? lead & 0x0Fu : lead & 0x07u;
        std::size_t taken = 1;
        bool valid = extra <= 3 && i + extra < length + (extra == 0 ? 1 : 0);
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            if (valid) {
                code = (code << 6) | (next & 0x3Fu);
                ++taken;
            }
        }
        if (valid && ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                      (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))) {
            valid = false;
        }
        i += taken;
        if (!valid) {
            allDefined = false;
            units.push_back(0xFFFD);
        } else if (code > 0xFFFF) {
            units.push_back(static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<WCHAR>(code));
        }
    }
}

bool decode(UINT codePage, const char* text, std::size_t length, std::vector<WCHAR>& units, bool& allDefined)
{
    if (codePage == CP_UTF8) {
        decodeUtf8(text, length, units, allDefined);
        return true;
    }
    if (codePage == windows1252) {
        for (std::size_t i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            units.push_back((byte >= 0x80 && byte < 0xA0) ? cp1252HighControls[byte - 0x80] : byte);
        }
        return true;
    }
    const DoubleByteCodePage* doubleByte = doubleByteCodePage(codePage);
    return doubleByte != nullptr && decodeDoubleByte(*doubleByte, text, length, units, allDefined);
}

} // namespace

void resetStandinCodePage()
{
    ansiCodePage = windows1252;
}

std::vector<WCHAR> standinUtf16FromUtf8(const char* text, std::size_t length)
{
    std::vector<WCHAR> units;
    bool allDefined = true;
    decodeUtf8(text, length, units, allDefined);
    return units;
}

extern "C" {

UINT GetACP()
{
    return ansiCodePage;
}

int MultiByteToWideChar(UINT codePage, std::uint32_t flags, const char* text, int length, WCHAR* out, int capacity)
{
    if (!text || length <= 0 || capacity < 0 || (capacity > 0 && !out)) {
        return 0;
    }
    std::vector<WCHAR> units;
    bool allDefined = true;
    if (!decode(codePage == CP_ACP ? ansiCodePage.load() : codePage, text, static_cast<std::size_t>(length), units,
                allDefined)) {
        return 0;
    }
    if ((flags & MB_ERR_INVALID_CHARS) != 0 && !allDefined) {
        return 0;
    }
    const int needed = static_cast<int>(units.size());
    if (capacity == 0) {
        return needed;
    }
    if (needed > capacity) {
        return 0;
    }
    std::memcpy(out, units.data(), units.size() * sizeof(WCHAR));
    return needed;
}

int LCMapStringW(DWORD /*locale*/, DWORD flags, const WCHAR* text, int length, WCHAR* out, int capacity)
{
    if (flags != LCMAP_UPPERCASE || !text || length <= 0 || !out || capacity < length) {
        return 0;
    }
    // glibc's C.UTF-8 holds Unicode's simple case mappings; a unit whose
    // upper case lies outside the BMP, or a surrogate, stays as it is.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (int i = 0; i < length; ++i) {
        const WCHAR unit = text[i];
        WCHAR upper = unit;
        if (unit < 0xD800 || unit > 0xDFFF) {
            const auto mapped =
                unicode ? towupper_l(static_cast<wint_t>(unit), unicode) : std::towupper(static_cast<wint_t>(unit));
            if (mapped <= 0xFFFF) {
                upper = static_cast<WCHAR>(mapped);
            }
        }
        out[i] = upper;
    }
    return length;
}

std::int32_t standinSetAnsiCodePage(std::uint32_t codePage)
{
    if (codePage != windows1252 && !doubleByteCodePage(codePage)) {
        return ERROR_INVALID_PARAMETER;
    }
    ansiCodePage = codePage;
    return 0;
}

} // extern "C"
