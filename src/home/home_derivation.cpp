/*
 * Derives a SID and a home from UTF-16 text of explicit length, so neither input needs a
 * terminator. The SID is a view into the caller's name; the home is copied into the caller's
 * buffer.
 */
#include "home/home_derivation.h"

#include "home/service_prefixes.h"

#include <algorithm>
#include <string>

namespace {

constexpr char binMarker[] = "\\BIN\\";
// Leaves out the literal's NUL, giving 5.
constexpr std::size_t binMarkerLength = sizeof binMarker - 1;

// Only a-z change case: every other unit, whatever script it belongs to,
// comes through as it is.
Utf16Unit asciiUpper(Utf16Unit unit)
{
    return (unit >= 'a' && unit <= 'z') ? static_cast<Utf16Unit>(unit - 'a' + 'A') : unit;
}

bool binMarkerAt(const Utf16Unit* text)
{
    // Reads five units unchecked, so the caller must know they exist.
    return std::equal(binMarker, binMarker + binMarkerLength, text, [](char expected, Utf16Unit unit) {
        return asciiUpper(unit) == static_cast<Utf16Unit>(expected);
    });
}

} // namespace

SidText sidFromServiceName(const Utf16Unit* serviceName, std::size_t length)
{
    for (const char* prefix : servicePrefixesInOrder) {
        const std::size_t prefixLength = std::char_traits<char>::length(prefix);
        if (startsWithPrefix(serviceName, length, prefix, prefixLength)) {
            return SidText{serviceName + prefixLength, length - prefixLength};
        }
    }
    // Without a known prefix the whole name is the SID.
    return SidText{serviceName, length};
}

bool homeFromImagePath(const Utf16Unit* imagePath, std::size_t length, Utf16Unit* home, std::size_t& homeLength)
{
    // Also keeps the unsigned subtraction below from wrapping.
    if (length < binMarkerLength) {
        return false;
    }
    // The last \BIN\ wins, so look from the end.
    for (std::size_t start = length - binMarkerLength + 1; start-- > 0;) {
        // For C:\x\bin\y.exe, 14 units, start runs down from 9 and matches at 4, giving C:\X.
        if (binMarkerAt(imagePath + start)) {
            homeLength = start;
            std::transform(imagePath, imagePath + start, home, asciiUpper);
            return true;
        }
    }
    return false;
}
