#include "home/home_derivation.h"

#include "home/service_prefixes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char reversedBinMarker[] = "\\NIB\\";
constexpr std::size_t binMarkerLength = sizeof reversedBinMarker - 1;

// Length of text, but never more than limit bytes are examined.
std::size_t boundedLength(const char* text, std::size_t limit)
{
    const void* terminator = std::memchr(text, '\0', limit);
    return terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - text) : limit;
}

bool startsWith(const char* text, const char* prefix, std::size_t prefixLength)
{
    // strncmp stops at the first difference, so a shorter text is never overread.
    return std::strncmp(text, prefix, prefixLength) == 0;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

SidText sidFromServiceName(const char* serviceName)
{
    std::size_t skip = 0;
    if (startsWith(serviceName, servicePrefix, sizeof servicePrefix - 1)) {
        skip = sizeof servicePrefix - 1;
    } else if (startsWith(serviceName, qmxServicePrefix, sizeof qmxServicePrefix - 1)) {
        skip = sizeof qmxServicePrefix - 1;
    }
    SidText sid{};
    const char* rest = serviceName + skip;
    sid.length = boundedLength(rest, sidCapacity - 1);
    std::memcpy(sid.text, rest, sid.length);
    sid.text[sid.length] = '\0';
    return sid;
}

bool homeFromImagePath(const char* imagePath, HomeText& home)
{
    char work[homeCapacity];
    const std::size_t pathLength = boundedLength(imagePath, sizeof work);
    if (pathLength == sizeof work) {
        return false;
    }
    // Reversed, the first \NIB\ is the path's last \BIN\.
    std::reverse_copy(imagePath, imagePath + pathLength, work);
    std::transform(work, work + pathLength, work, asciiUpper);
    const char* workStart = work;
    const char* workEnd = work + pathLength;
    const char* marker = std::search(workStart, workEnd, reversedBinMarker, reversedBinMarker + binMarkerLength);
    if (marker == workEnd) {
        return false;
    }
    const char* homeStart = marker + binMarkerLength;
    home.length = static_cast<std::size_t>(workEnd - homeStart);
    std::reverse_copy(homeStart, workEnd, home.text);
    home.text[home.length] = '\0';
    return true;
}
