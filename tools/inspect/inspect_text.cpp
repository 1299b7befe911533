#include "inspect_text.h"

#include "wide_text.h"

#include <windows.h>

#include <cstdio>

namespace {

// The code point starting at text[i]; i moves past it. Broken UTF-8 counts
// as one narrow character a byte.
char32_t nextCodePoint(const std::string& text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    if (i + length > text.size()) {
        length = 1;
    }
    char32_t point = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    i += length;
    return point;
}

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

bool isCombining(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D;
}

} // namespace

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

std::size_t displayWidth(const std::string& utf8Text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8Text.size();) {
        const char32_t c = nextCodePoint(utf8Text, i);
        width += isCombining(c) ? 0U : isWide(c) ? 2U : 1U;
    }
    return width;
}

std::string padded(const std::string& utf8Text, std::size_t width)
{
    const std::size_t used = displayWidth(utf8Text);
    return utf8Text + std::string(used < width ? width - used : 0, ' ');
}

std::string escaped(const std::string& utf8Text)
{
    std::string out;
    for (const char c : utf8Text) {
        const auto value = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (value < 0x20 || value == 0x7F) {
            char hex[8];
            (void)std::snprintf(hex, sizeof hex, "\\x%02x", value);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string shown(const std::string& utf8Text)
{
    if (utf8Text.empty()) {
        return "\"\"";
    }
    if (utf8Text.front() == ' ' || utf8Text.back() == ' ') {
        return "\"" + escaped(utf8Text) + "\"";
    }
    return escaped(utf8Text);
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
    return "type " + std::to_string(type);
}

std::string systemMessage(std::int32_t code, const std::string& insert)
{
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, buffer, 512, nullptr);
    std::string text = utf8(std::wstring(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + insert.size())) {
        text.replace(at, 2, insert);
    }
    return text;
}
