/*
 * Turns registry text into forms that can be printed, aligned or put into JSON without hiding a
 * difference between two texts. UTF-16 is read one code point at a time, changedByNfc marks what
 * normalization would rewrite, and drawnAsThemselves combines that with the glyph tables to choose
 * between the character and its number. The flags are indexed by code point and the text by unit,
 * so the loops advance two counters together. Padding relies on the same glyph classes, read back
 * from the finished UTF-8.
 */
#include "inspect_text.h"

#include "character_classes.h"
#include "normalization.h"
#include "script_runs.h"
#include "wide_text.h"

#include "home/service_prefixes.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// ⟨ and ⟩ around the notation, in UTF-8.
constexpr char32_t openingMark = 0x27E8;
// The UTF-8 bytes of U+27E8, the same character as openingMark; the two must stay in step, or a
// mark in a key's text could pass for a notation.
constexpr char opening[] = "\xE2\x9F\xA8";
constexpr char closing[] = "\xE2\x9F\xA9";

Glyph glyphOf(char32_t point)
{
    return rangeHolding(glyphRanges, glyphRangeCount, point).glyph;
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point at text[i], a surrogate pair combined; a lone surrogate is
// itself. i moves past it.
char32_t nextCodePoint(std::u16string_view text, std::size_t& i)
{
    const char32_t unit = text[i++];
    // The pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The size check comes
    // before the look at the next unit, so a high surrogate at the very end is returned alone.
    if (isHighSurrogate(unit) && i < text.size() && isLowSurrogate(text[i])) {
        return 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i++]) - 0xDC00);
    }
    return unit;
}

// The code point starting at text[i] of valid UTF-8; i moves past it.
char32_t nextCodePoint(const std::string& text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so three bytes. The next line
    // cuts the length to what is left, so that a sequence broken off at the end is not read past.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    length = std::min(length, text.size() - i);
    // Masks off the length bits: for three bytes 0x7F >> 3 is 0x0F, so 0xE2 leaves 2, and the
    // bytes 0x9F and 0xA8 then build 0x27E8.
    char32_t point = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    i += length;
    return point;
}

// A code point that is no surrogate.
void appendUtf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
        return;
    }
    // tail is the number of bytes after the lead. U+00E9 has one: the lead is 0xC0 | 3 = 0xC3, and
    // the loop adds 0x80 | 0x29 = 0xA9.
    const int tail = point < 0x800 ? 1 : point < 0x10000 ? 2 : 3;
    static const unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(leads[tail] | (point >> (6 * tail)));
    for (int k = tail - 1; k >= 0; --k) {
        out += static_cast<char>(0x80 | ((point >> (6 * k)) & 0x3F));
    }
}

// At least four hex digits, and six for the highest code points, so 16 characters are enough for
// number.
std::string notation(char32_t point)
{
    char number[16];
    (void)std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(point));
    return opening + std::string(number) + closing;
}

// Steps through the text just as the printing loops do, so that element k here is their k-th code
// point.
std::u32string codePoints(std::u16string_view text)
{
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        points += nextCodePoint(text, i);
    }
    return points;
}

// Which code points NFC would change: all of each stretch that it rewrites,
// but for a first character that it leaves as it is and only joins marks to.
std::vector<bool> changedByNfc(const std::u32string& points)
{
    std::vector<bool> changed(points.size(), false);
    // Apart from the first, each segment begins at a character that normalization keeps apart from
    // what precedes it, so each can be compared with its own NFC alone.
    for (std::size_t start = 0; start < points.size();) {
        std::size_t end = start + 1;
        while (end < points.size() && !startsNormalizationSegment(points[end])) {
            ++end;
        }
        const std::u32string_view segment(points.data() + start, end - start);
        // A lone segment starter is its own NFC: most texts are nothing else.
        const bool alone = end - start == 1 && startsNormalizationSegment(points[start]);
        if (!alone && toNfc(segment) != segment) {
            // For e and U+0301 the segment becomes one é, but e has class 0 and does not
            // decompose, so only the mark is flagged. In é followed by U+0323 the é itself is
            // taken apart, and both are flagged.
            const bool firstKept = combiningClass(points[start]) == 0 && !decomposes(points[start]);
            std::fill(changed.begin() + static_cast<std::ptrdiff_t>(start + (firstKept ? 1 : 0)),
                      changed.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
        start = end;
    }
    return changed;
}

// Which code points print as themselves. A mark draws only on a character
// drawn before it in the same part of the text, and a prepended letter only
// before one drawn after it: else each would join the notation, a space or
// the next column. partStart is where a part begins, as the text does at 0.
std::vector<bool> drawnAsThemselves(std::u16string_view text, std::size_t partStart)
{
    const std::u32string points = codePoints(text);
    const std::vector<bool> changed = changedByNfc(points);
    std::vector<bool> drawn(points.size(), false);
    std::vector<bool> partBegins(points.size(), false);
    for (std::size_t i = 0, k = 0; i < text.size(); ++k) {
        const std::size_t start = i;
        const char32_t point = nextCodePoint(text, i);
        // A space at either end would be invisible in a row, so only one with text on both sides
        // counts as inner.
        const bool innerSpace = point == U' ' && start != 0 && i != text.size();
        partBegins[k] = start == 0 || start == partStart;
        drawn[k] = innerSpace || (glyphOf(point) != Glyph::hidden && point != openingMark && !changed[k]);
    }
    const auto base = [&](std::size_t k) { return drawn[k] && points[k] != U' '; };
    // Twice: a prepended letter shown by number leaves the marks after it nothing to sit on.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (glyphOf(points[k]) == Glyph::combining) {
                // Going forward lets marks stack: each rests on the one before it if that is
                // drawn. partBegins holds for k = 0, so base(k - 1) is not reached there.
                drawn[k] = drawn[k] && !partBegins[k] && base(k - 1);
            }
        }
        // Going backward does the same for several prepended letters in a row, as each depends on
        // the one after it.
        for (std::size_t k = points.size(); k-- > 0;) {
            if (glyphOf(points[k]) == Glyph::prepended) {
                drawn[k] = drawn[k] && k + 1 < points.size() && base(k + 1);
            }
        }
    }
    return drawn;
}

std::string printableWithPart(std::u16string_view text, std::size_t partStart)
{
    // Without this an empty text would leave a blank in its row.
    if (text.empty()) {
        return opening + std::string("empty") + closing;
    }
    const std::vector<bool> drawn = drawnAsThemselves(text, partStart);
    std::string out;
    for (std::size_t i = 0, k = 0; i < text.size(); ++k) {
        const char32_t point = nextCodePoint(text, i);
        if (drawn[k]) {
            appendUtf8(out, point);
        } else {
            out += notation(point);
        }
    }
    return out;
}

} // namespace

std::u16string text16(const std::wstring& text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API's text is UTF-16");
    return std::u16string(text.begin(), text.end());
}

// The target size is asked for first and then filled; as the length is given, no NUL is counted.
// The empty text returns early because the call fails on a length of 0. A lone surrogate does not
// survive this conversion, which is why key texts go through printable() instead.
std::string utf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wideOf(const std::string& utf8Text)
{
    return wideFromCodePage(utf8Text.data(), utf8Text.size(), CP_UTF8);
}

std::string printable(std::u16string_view text)
{
    return printableWithPart(text, 0);
}

std::string printableName(std::u16string_view name)
{
    std::size_t prefixEnd = 0;
    for (const char* const prefix : servicePrefixesInOrder) {
        // The prefixes are plain ASCII, so their length in chars is also the index of the UTF-16
        // unit after them: 13 for VelmorService. A mark at that index begins a part and is shown
        // by number.
        const std::size_t length = std::char_traits<char>::length(prefix);
        if (startsWithPrefix(reinterpret_cast<const std::uint16_t*>(name.data()), name.size(), prefix, length,
                             PrefixCase::asciiIgnored)) {
            prefixEnd = length;
        }
    }
    std::string out = printableWithPart(name, prefixEnd);
    const std::vector<ScriptRun> runs = scriptRuns(codePoints(name));
    // A name in one script, or with no run at all, gets no note. The note's opening mark cannot
    // come from the name, where it is printed by number.
    if (runs.size() > 1) {
        out += std::string(" ") + opening + "mixed scripts:";
        for (std::size_t k = 0; k < runs.size(); ++k) {
            out += (k != 0 ? ", " : " ") + runs[k].script + " " + std::to_string(runs[k].characters);
        }
        out += closing;
    }
    return out;
}

std::size_t displayWidth(const std::string& utf8Text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8Text.size();) {
        const Glyph glyph = glyphOf(nextCodePoint(utf8Text, i));
        // Anything neither combining nor wide counts as one column.
        width += glyph == Glyph::combining ? 0U : glyph == Glyph::wide ? 2U : 1U;
    }
    return width;
}

std::string padded(const std::string& utf8Text, std::size_t width)
{
    // Text wider than the column is returned whole, without padding.
    const std::size_t used = displayWidth(utf8Text);
    return utf8Text + std::string(used < width ? width - used : 0, ' ');
}

std::string jsonString(std::u16string_view text)
{
    const std::vector<bool> changed = changedByNfc(codePoints(text));
    std::string out = "\"";
    for (std::size_t i = 0, k = 0; i < text.size(); ++k) {
        const std::size_t start = i;
        const char32_t point = nextCodePoint(text, i);
        if (point == U'"' || point == U'\\') {
            out += '\\';
            out += static_cast<char>(point);
        } else if (point == U' ' || (glyphOf(point) != Glyph::hidden && !changed[k])) {
            // A space is written plainly even at the ends, since the quotes show where the text
            // stops.
            appendUtf8(out, point);
        } else {
            for (std::size_t unit = start; unit < i; ++unit) {
                char escaped[8];
                (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(text[unit]));
                out += escaped;
            }
        }
    }
    return out + "\"";
}

std::string jsonString(const std::string& utf8Text)
{
    std::string out = "\"";
    for (const char c : utf8Text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string registryTypeName(std::uint32_t type)
{
    // The position in the array is the type's number, from 0 for REG_NONE to 11 for REG_QWORD, so
    // the order must not change.
    static const char* const names[] = {"REG_NONE",
                                        "REG_SZ",
                                        "REG_EXPAND_SZ",
                                        "REG_BINARY",
                                        "REG_DWORD",
                                        "REG_DWORD_BIG_ENDIAN",
                                        "REG_LINK",
                                        "REG_MULTI_SZ",
                                        "REG_RESOURCE_LIST",
                                        "REG_FULL_RESOURCE_DESCRIPTOR",
                                        "REG_RESOURCE_REQUIREMENTS_LIST",
                                        "REG_QWORD"};
    if (type < sizeof names / sizeof names[0]) {
        return names[type];
    }
    char number[16];
    (void)std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(type));
    return number;
}

std::string systemMessage(std::int32_t code, const std::string& insert)
{
    wchar_t buffer[512];
    // No arguments are passed, so inserts must be ignored, which leaves %1 in the text for the
    // loop below. A code without a message gives length 0 and so an empty text.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, buffer, 512, nullptr);
    std::string text = utf8(std::wstring(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    // The search goes on behind what was inserted, so an insert that itself holds %1 cannot make
    // it loop forever.
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + insert.size())) {
        text.replace(at, 2, insert);
    }
    return text;
}
