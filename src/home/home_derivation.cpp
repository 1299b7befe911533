#include "home/home_derivation.h"

#include "home/service_prefixes.h"

#include <algorithm>

namespace {

constexpr char binMarker[] = "\\BIN\\";
constexpr std::size_t binMarkerLength = sizeof binMarker - 1;

// Only a-z change case: every other unit, whatever script it belongs to,
// comes through as it is.
Utf16Unit asciiUpper(Utf16Unit unit)
{
    return (unit >= 'a' && unit <= 'z') ? static_cast<Utf16Unit>(unit - 'a' + 'A') : unit;
}

template <std::size_t N> bool startsWith(const Utf16Unit* text, std::size_t length, const char (&prefix)[N])
{
    constexpr std::size_t prefixLength = N - 1;
    return length >= prefixLength && std::equal(prefix, prefix + prefixLength, text, [](char expected, Utf16Unit unit) {
               return unit == static_cast<Utf16Unit>(expected);
           });
}

bool binMarkerAt(const Utf16Unit* text)
{
    return std::equal(binMarker, binMarker + binMarkerLength, text, [](char expected, Utf16Unit unit) {
        return asciiUpper(unit) == static_cast<Utf16Unit>(expected);
    });
}

} // namespace

SidText sidFromServiceName(const Utf16Unit* serviceName, std::size_t length)
{
    std::size_t skip = 0;
    if (startsWith(serviceName, length, servicePrefix)) {
        skip = sizeof servicePrefix - 1;
    } else if (startsWith(serviceName, length, qmxServicePrefix)) {
        skip = sizeof qmxServicePrefix - 1;
    }
    return SidText{serviceName + skip, length - skip};
}

bool homeFromImagePath(const Utf16Unit* imagePath, std::size_t length, Utf16Unit* home, std::size_t& homeLength)
{
    if (length < binMarkerLength) {
        return false;
    }
    // The last \BIN\ wins, so look from the end.
    for (std::size_t start = length - binMarkerLength + 1; start-- > 0;) {
        if (binMarkerAt(imagePath + start)) {
            homeLength = start;
            std::transform(imagePath, imagePath + start, home, asciiUpper);
            return true;
        }
    }
    return false;
}
